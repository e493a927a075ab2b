// The home (library) page's frame: the library column and, on the right,
// the title bar above the detail route. The library list itself is the
// home page's own work.
import { Outlet } from 'react-router';
import { WindowTitleBar } from '../../ui';

export default function HomePage() {
  return (
    <div data-page="home" style={{ display: 'flex', height: '100vh' }}>
      <aside data-region="library" style={{ width: 280, flexShrink: 0, background: '#F2F2F3' }} />
      <main style={{ flex: 1, display: 'flex', flexDirection: 'column', minWidth: 0 }}>
        <WindowTitleBar showWindowButtons />
        <div style={{ flex: 1, overflow: 'auto' }}>
          <Outlet />
        </div>
      </main>
    </div>
  );
}
