// The shell's window service, always for the calling window.
import { invokeCommand } from '../client';

export interface Monitor {
  name: string | null;
  position: { x: number; y: number };
  size: { width: number; height: number };
  workArea: { position: { x: number; y: number }; size: { width: number; height: number } };
  scaleFactor: number;
}

export const minimizeWindow = () => invokeCommand<null>('plugin:window|minimize');
export const showWindow = () => invokeCommand<null>('plugin:window|show');
export const setWindowFocus = () => invokeCommand<null>('plugin:window|set_focus');
export const toggleMaximizeWindow = () => invokeCommand<null>('plugin:window|toggle_maximize');
export const isWindowMaximized = () => invokeCommand<boolean>('plugin:window|is_maximized');
export const closeCurrentWindow = () => invokeCommand<null>('plugin:window|close');
export const startWindowDragging = () => invokeCommand<null>('plugin:window|start_dragging');
export const setWindowTitle = (value: string) => invokeCommand<null>('plugin:window|set_title', { value });
export const setWindowSize = (width: number, height: number) =>
  invokeCommand<null>('plugin:window|set_size', { size: { width, height, type: 'Logical' } });
export const setWindowPosition = (x: number, y: number) =>
  invokeCommand<null>('plugin:window|set_position', { position: { x, y, type: 'Logical' } });
export const windowScaleFactor = () => invokeCommand<number>('plugin:window|scale_factor');
export const currentMonitor = () => invokeCommand<Monitor | null>('plugin:window|current_monitor');
export const primaryMonitor = () => invokeCommand<Monitor | null>('plugin:window|primary_monitor');
