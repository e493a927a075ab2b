// The window's router over the route table: hash routing, the features'
// hosts (the failure toasts' among them) and, except in the meeting
// recorder bar, the window frame.
import { createHashRouter, Outlet, RouterProvider } from 'react-router';
import { getWindowRole } from '../native';
import { WindowFrameProvider } from '../ui';
import { FEATURES } from './features';
import { ROUTES } from './route-table';

const HOSTS = FEATURES.flatMap((f) => f.hosts ?? []);

function RouterFrame() {
  const content = (
    <>
      {HOSTS.map((Host, i) => (
        <Host key={i} />
      ))}
      <Outlet />
    </>
  );
  return getWindowRole() === 'meetingRecorder' ? content : <WindowFrameProvider>{content}</WindowFrameProvider>;
}

export function createWindowRouter() {
  return createHashRouter([{ element: <RouterFrame />, children: ROUTES }]);
}

export function WindowRouter({ router }: { router: ReturnType<typeof createWindowRouter> }) {
  return <RouterProvider router={router} />;
}
