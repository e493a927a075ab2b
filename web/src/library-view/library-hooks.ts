// The library column's hooks over the window: the drop overlay (the page's
// own drags and the window's native drag events), and the update notice's
// state from the update flow once main-page has one.
import { useEffect, useState } from 'react';
import { listenEvent, logWarn, errorText } from '../native';
import type { AppUpdateFlow, AppUpdateState } from '../update';
import { carriesFiles } from './library-rules';

const DRAG_IDLE_MS = 800;
export const NATIVE_DRAG_DROP_EVENT = 'desktop-file-drag-drop';

interface NativeDrag {
  kind?: string;
  paths?: string[];
}

/** Whether the drop overlay shows. Drops themselves are the import's: a
 *  page-level drop only hides it (the files arrive as native paths). */
export function useDropOverlay(): [boolean, (shown: boolean) => void] {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const hide = () => {
      if (timer) clearTimeout(timer);
      timer = undefined;
      setShown(false);
    };
    const dragging = (e: DragEvent) => {
      if (!carriesFiles(e.dataTransfer)) return;
      e.preventDefault();
      setShown(true);
      if (timer) clearTimeout(timer);
      timer = setTimeout(hide, DRAG_IDLE_MS);
    };
    const dropped = (e: DragEvent) => {
      e.preventDefault();
      hide();
    };
    const key = (e: KeyboardEvent) => e.key === 'Escape' && hide();
    window.addEventListener('dragenter', dragging);
    window.addEventListener('dragover', dragging);
    window.addEventListener('drop', dropped);
    window.addEventListener('dragend', hide);
    window.addEventListener('blur', hide);
    window.addEventListener('keydown', key);
    let stop: (() => void) | undefined;
    let gone = false;
    listenEvent<NativeDrag>(NATIVE_DRAG_DROP_EVENT, (e) => {
      if (e?.kind === 'enter' || e?.kind === 'over') setShown(true);
      else if (e?.kind === 'leave' || e?.kind === 'drop') hide();
    }).then(
      (s) => (gone ? s() : (stop = s)),
      (e) => logWarn('[import] drag listener failed: ' + errorText(e)),
    );
    return () => {
      gone = true;
      stop?.();
      if (timer) clearTimeout(timer);
      window.removeEventListener('dragenter', dragging);
      window.removeEventListener('dragover', dragging);
      window.removeEventListener('drop', dropped);
      window.removeEventListener('dragend', hide);
      window.removeEventListener('blur', hide);
      window.removeEventListener('keydown', key);
    };
  }, []);
  return [shown, setShown];
}

const PORT_WAIT_MS = 500;

/** The update flow's state, once the window's flow exists (it starts
 *  after the routes show). */
export function useAppUpdateState(flowOf: () => AppUpdateFlow | undefined): { flow?: AppUpdateFlow; state?: AppUpdateState } {
  const [found, setFound] = useState<{ flow?: AppUpdateFlow; state?: AppUpdateState }>({});
  useEffect(() => {
    let stop: (() => void) | undefined;
    const attach = () => {
      const flow = flowOf();
      if (!flow) return false;
      setFound({ flow, state: flow.getAppUpdateState() });
      stop = flow.addAppUpdateListener((state) => setFound({ flow, state }));
      return true;
    };
    if (attach()) return () => stop?.();
    const timer = setInterval(() => attach() && clearInterval(timer), PORT_WAIT_MS);
    return () => {
      clearInterval(timer);
      stop?.();
    };
  }, [flowOf]);
  return found;
}

/** A library action's failure, logged only (favourite, rename, delete). */
export function logLibraryFailure(action: string, e: unknown): void {
  logWarn(`[home] ${action} failed: ${errorText(e)}`);
}
