// Chinese texts of the phone transfer dialog.
export const zh = {
  importFromMobile: '从手机导入录音',
  receiveFileTitle: '接收文件',
  receiveHintWifi: '请确保手机和电脑上的 Tavro 连接到同一个 Wi-Fi。',
  receiveHintShare: '在手机上打开 Tavro，在文件列表或详情页选择“更多 > 分享到电脑”，连接后即可传输。',
  receiveServiceStarting: '服务启动中',
  receiveServiceStarted: '服务已启动',
  receiveServiceStopped: '服务已停止',
  receiveRestartService: '重启服务',
  receiveStartFailed: '服务启动失败，请重试。',
  receiveTransferring: '正在传输，请保持此页面打开。',
  receiveConnectedDevices: '已连接设备：{{count}}',
  receiveWaiting: '等待连接...',
  desktopReceiveFileCreated: '文件接收成功',
  desktopReceiveFileCreateFailed: '文件接收记录创建失败',
};
