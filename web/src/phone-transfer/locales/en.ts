// English texts of the phone transfer dialog.
export const en = {
  importFromMobile: 'Import Recordings from Mobile',
  receiveFileTitle: 'Receive File',
  receiveHintWifi: 'Make sure Tavro on mobile and PC are connected to the same Wi-Fi.',
  receiveHintShare: 'Open Tavro on mobile, choose More > Share to PC from the file list or detail page, then transfer after connecting.',
  receiveServiceStarting: 'Service starting',
  receiveServiceStarted: 'Service started',
  receiveServiceStopped: 'Service stopped',
  receiveRestartService: 'Restart service',
  receiveStartFailed: 'Service failed to start. Please retry.',
  receiveTransferring: 'Transfer in progress. Keep this page open.',
  receiveConnectedDevices: 'Connected devices: {{count}}',
  receiveWaiting: 'Waiting for connection...',
  desktopReceiveFileCreated: 'File received',
  desktopReceiveFileCreateFailed: 'Could not create the received file record.',
};
