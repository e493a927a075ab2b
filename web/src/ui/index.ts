// The interface parts that pages share: the drawn window frame and its title
// bar, with their texts; the summary templates' icons.
export { WindowFrameProvider, WindowTitleBar } from './window-frame';
export { uiFeature } from './ui';
export { TemplateIcon, type TemplateIconProps } from './template-icon';
