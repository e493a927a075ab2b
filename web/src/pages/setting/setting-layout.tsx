// The settings window's frame: the title bar above the settings page of the
// route. It follows the settings window's navigation event, so that opening
// the settings window again on another page moves the open window there.
import { useEffect } from 'react';
import { Outlet, useNavigate } from 'react-router';
import { listenSettingWindowNavigate, ROUTE_SETTING, routeWithFocus } from '../../navigation';
import { WindowTitleBar } from '../../ui';

export default function SettingLayout() {
  const navigate = useNavigate();
  useEffect(() => {
    let stop: (() => void) | undefined;
    let alive = true;
    listenSettingWindowNavigate((options) => {
      navigate(routeWithFocus(options?.route ?? ROUTE_SETTING, options?.focus));
    }).then(
      (s) => (alive ? (stop = s) : s()),
      (e) => console.error('[setting-layout] navigation listener failed:', e),
    );
    return () => {
      alive = false;
      stop?.();
    };
  }, [navigate]);
  return (
    <div data-page="setting" style={{ display: 'flex', height: '100vh' }}>
      <aside data-region="setting-sidebar" style={{ width: 220, flexShrink: 0, background: '#F2F2F3' }} />
      <main style={{ flex: 1, display: 'flex', flexDirection: 'column', minWidth: 0 }}>
        <WindowTitleBar showWindowButtons />
        <div style={{ flex: 1, overflow: 'auto' }}>
          <Outlet />
        </div>
      </main>
    </div>
  );
}
