// The interface parts that pages share: the drawn window frame and its title
// bar, with their texts.
export { WindowFrameProvider, WindowTitleBar } from './window-frame';
export { uiFeature } from './ui';
