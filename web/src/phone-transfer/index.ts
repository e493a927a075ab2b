// The phone transfer front end: its descriptor, the receiver session of the
// "Receive File" dialog and the dialog itself.
export { phoneTransferFeature } from './phone-transfer-feature';
export { ReceiveSession, STATUS_POLL_MS, type ReceiverNative, type ReceiveView } from './receive-session';
export { ReceiveDialog } from './receive-dialog';
