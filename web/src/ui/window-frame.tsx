// The drawn title bar of the main and settings windows (they have no native
// one): a 40 px strip that drags the window, with a slot for the page's
// actions and, on the Windows branch, the window buttons.
import { createContext, useCallback, useContext, useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  closeCurrentWindow,
  hideMainWindow,
  isMainWindow,
  isNativeShell,
  isWindowMaximized,
  minimizeWindow,
  osPlatform,
  startWindowDragging,
  takesWindowsBranch,
  toggleMaximizeWindow,
} from '../native';

interface FrameState {
  windowsBranch: boolean;
  maximized: boolean;
}

const FrameContext = createContext<FrameState>({ windowsBranch: false, maximized: false });

/** Knows the platform and keeps the window's maximised state, read anew
 *  whenever the window is resized. */
export function WindowFrameProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<FrameState>({ windowsBranch: false, maximized: false });
  useEffect(() => {
    if (!isNativeShell()) return;
    let alive = true;
    osPlatform().then(
      (p) => alive && setState((s) => ({ ...s, windowsBranch: takesWindowsBranch(p) })),
      () => {},
    );
    const readMaximized = () =>
      isWindowMaximized().then(
        (m) => alive && setState((s) => (s.maximized === m ? s : { ...s, maximized: m })),
        () => {},
      );
    void readMaximized();
    window.addEventListener('resize', readMaximized);
    return () => {
      alive = false;
      window.removeEventListener('resize', readMaximized);
    };
  }, []);
  return <FrameContext.Provider value={state}>{children}</FrameContext.Provider>;
}

const INTERACTIVE = '[data-window-shell-interactive="true"]';
const ignore = () => {};

const buttonStyle = (hover: boolean, close: boolean) => ({
  width: 44,
  height: 40,
  border: 'none',
  padding: 0,
  cursor: 'pointer',
  background: hover ? (close ? '#E5484D' : '#E9E9EF') : 'transparent',
  color: hover && close ? '#FFFFFF' : 'inherit',
});

type Mark = 'minimize' | 'maximize' | 'restore' | 'close';

// The marks are drawn, not typed: a character such as "✕" takes its shape
// from whichever font the desktop's language prefers (a Chinese desktop
// gives a small, thin "×").
const MARK_PATHS: Record<Mark, string> = {
  minimize: 'M0.5 5.5h10',
  maximize: 'M1 1h9v9h-9z',
  restore: 'M1 3h7v7h-7z M3 3v-2h7v7h-2',
  close: 'M1 1l9 9M10 1l-9 9',
};

function FrameMark({ mark }: { mark: Mark }) {
  return (
    <svg width="11" height="11" viewBox="0 0 11 11" aria-hidden="true" data-mark={mark} style={{ display: 'block', margin: 'auto' }}>
      <path d={MARK_PATHS[mark]} fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}

function FrameButton({ label, mark, close, onClick }: { label: string; mark: Mark; close?: boolean; onClick: () => void }) {
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      data-window-shell-interactive="true"
      style={buttonStyle(hover, !!close)}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={onClick}
    >
      <FrameMark mark={mark} />
    </button>
  );
}

export function WindowTitleBar({ actions, showWindowButtons }: { actions?: ReactNode; showWindowButtons?: boolean }) {
  const { t } = useTranslation();
  const { windowsBranch, maximized } = useContext(FrameContext);
  const onMouseDown = useCallback((e: MouseEvent<HTMLDivElement>) => {
    // One press of the primary button; a double click's second press does not drag.
    if (e.button !== 0 || e.detail > 1) return;
    if ((e.target as Element).closest(INTERACTIVE)) return;
    startWindowDragging().catch(ignore);
  }, []);
  const onDoubleClick = useCallback(
    (e: MouseEvent<HTMLDivElement>) => {
      if (!windowsBranch || (e.target as Element).closest(INTERACTIVE)) return;
      toggleMaximizeWindow().catch(ignore);
    },
    [windowsBranch],
  );
  const close = () => (isMainWindow() ? hideMainWindow() : closeCurrentWindow()).catch(ignore);
  return (
    <div
      data-testid="window-title-bar"
      onMouseDown={onMouseDown}
      onDoubleClick={onDoubleClick}
      style={{ height: 40, display: 'flex', alignItems: 'center', justifyContent: 'flex-end', userSelect: 'none', flexShrink: 0 }}
    >
      {actions && (
        <div data-window-shell-interactive="true" style={{ display: 'flex', alignItems: 'center', gap: 8, marginRight: 8 }}>
          {actions}
        </div>
      )}
      {showWindowButtons && windowsBranch && (
        <div data-window-shell-interactive="true" style={{ display: 'flex' }}>
          <FrameButton label={t('windowMinimize')} mark="minimize" onClick={() => minimizeWindow().catch(ignore)} />
          <FrameButton
            label={maximized ? t('windowRestore') : t('windowMaximize')}
            mark={maximized ? 'restore' : 'maximize'}
            onClick={() => toggleMaximizeWindow().catch(ignore)}
          />
          <FrameButton label={t('windowClose')} mark="close" close onClick={close} />
        </div>
      )}
    </div>
  );
}
