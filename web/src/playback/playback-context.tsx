// The controller of the detail page, handed to everything inside it: the
// player bar, the transcript and the summary's time anchors.
import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { PlaybackController, type PlaybackDeps, type PlaybackFile, type PlaybackState } from './playback-controller';

const PlaybackContext = createContext<PlaybackController | undefined>(undefined);

export interface PlaybackProviderProps {
  deps: PlaybackDeps;
  // The file shown, or none.
  file: PlaybackFile | undefined;
  children: ReactNode;
}

/** One controller while the provider lives; leaving disposes its sound. */
export function PlaybackProvider({ deps, file, children }: PlaybackProviderProps) {
  const [controller] = useState(() => new PlaybackController(deps));
  useEffect(() => () => controller.disposeAndReset('leave-detail'), [controller]);
  const fileId = file?.fileId;
  const url = file?.url;
  useEffect(() => {
    controller.setFile(fileId !== undefined && url !== undefined ? { fileId, url } : undefined);
  }, [controller, fileId, url]);
  return <PlaybackContext.Provider value={controller}>{children}</PlaybackContext.Provider>;
}

export function usePlaybackController(): PlaybackController {
  const controller = useContext(PlaybackContext);
  if (!controller) throw new Error('usePlayback must be used within PlaybackProvider');
  return controller;
}

/** The controller and its state, re-rendered on every change. */
export function usePlayback(): { controller: PlaybackController; state: PlaybackState } {
  const controller = usePlaybackController();
  const state = useSyncExternalStore(
    (fn) => controller.subscribe(fn),
    () => controller.getState(),
  );
  return { controller, state };
}
