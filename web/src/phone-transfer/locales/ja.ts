// Japanese texts of the phone transfer dialog.
export const ja = {
  importFromMobile: 'スマートフォンから録音をインポート',
  receiveFileTitle: 'ファイルを受信',
  receiveHintWifi: 'スマートフォンとPCのTavroが同じWi-Fiに接続されていることを確認してください。',
  receiveHintShare: 'スマートフォンでTavroを開き、ファイル一覧または詳細画面で「その他 > PCに共有」を選び、接続後に転送してください。',
  receiveServiceStarting: 'サービス起動中',
  receiveServiceStarted: 'サービス起動済み',
  receiveServiceStopped: 'サービス停止中',
  receiveRestartService: 'サービスを再起動',
  receiveStartFailed: 'サービスを起動できませんでした。再試行してください。',
  receiveTransferring: '転送中です。このページを開いたままにしてください。',
  receiveConnectedDevices: '接続中のデバイス：{{count}}',
  receiveWaiting: '接続を待っています...',
  desktopReceiveFileCreated: 'ファイルを受信しました',
  desktopReceiveFileCreateFailed: '受信したファイルの記録を作成できませんでした。',
};
