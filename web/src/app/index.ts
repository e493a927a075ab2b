// The application: it lists the features and starts a window over them.
export { startWindow } from './start-window';
