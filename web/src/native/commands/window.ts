// The window commands of the program (not the shell's window service).
import { invokeCommand } from '../client';
import { listenEvent } from '../events';
import { Import, Window } from '../names';

/** The page's window configuration: snake_case keys, all but label optional. */
export interface WindowConfig {
  label: string;
  title?: string;
  url?: string;
  width?: number;
  height?: number;
  position_x?: number;
  position_y?: number;
  min_width?: number;
  min_height?: number;
  resizable?: boolean;
  center?: boolean;
  decorations?: boolean;
  visible?: boolean;
  always_on_top?: boolean;
  desktop_shell?: boolean;
  skip_taskbar?: boolean;
  transparent?: boolean;
  no_activate?: boolean;
  tool_window?: boolean;
  owner_label?: string;
}

export const openWindowCommand = (config: WindowConfig) => invokeCommand<null>(Window.OPEN_WINDOW, { config: { ...config } });
export const closeWindow = (label: string) => invokeCommand<null>(Window.CLOSE_WINDOW, { label });
export const hideMainWindow = () => invokeCommand<null>(Window.HIDE_MAIN_WINDOW);
export const exitApp = () => invokeCommand<null>(Window.EXIT_APP);

export interface DesktopFileDragDrop {
  kind: 'enter' | 'over' | 'drop' | 'leave';
  paths: string[];
  position?: { x: number; y: number };
}
/** Files dragged over or dropped on the main window. */
export const listenDesktopFileDragDrop = (handler: (e: DesktopFileDragDrop) => void) => listenEvent(Import.FILE_DRAG_DROP_EVENT, handler);
