// The window's router over the route table: hash routing, the host of the
// failure toasts and, except in the meeting recorder bar, the window frame.
import type { ReactNode } from 'react';
import { createHashRouter, Outlet, RouterProvider } from 'react-router';
import { getWindowRole } from '../native/window-role';
import { ROUTES } from './route-table';
import { WindowFrameProvider } from './window-frame';

export interface RouterSlots {
  // The host of the failure toasts, once that feature exists.
  ToastHost?: () => ReactNode;
}

function RouterFrame({ slots }: { slots: RouterSlots }) {
  const { ToastHost } = slots;
  const content = (
    <>
      {ToastHost && <ToastHost />}
      <Outlet />
    </>
  );
  return getWindowRole() === 'meetingRecorder' ? content : <WindowFrameProvider>{content}</WindowFrameProvider>;
}

export function createWindowRouter(slots: RouterSlots = {}) {
  return createHashRouter([{ element: <RouterFrame slots={slots} />, children: ROUTES }]);
}

export function WindowRouter({ router }: { router: ReturnType<typeof createWindowRouter> }) {
  return <RouterProvider router={router} />;
}
