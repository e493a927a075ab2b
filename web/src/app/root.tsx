// The root component: main-page shows the loading view until its
// preparation has finished, then the router; every other window shows the
// router at once.
import { useEffect, useMemo, useState } from 'react';
import { useSelector } from 'react-redux';
import { isMainWindow } from '../native/window-role';
import type { RootState } from '../store/store';
import { applyEffectiveLanguage } from './language-sync';
import { LoadingView } from './loading-view';
import { createWindowRouter, WindowRouter, type RouterSlots } from './router';

export function Root({ routesReady, slots }: { routesReady: Promise<boolean>; slots?: RouterSlots }) {
  const [ready, setReady] = useState(() => !isMainWindow());
  useEffect(() => {
    let alive = true;
    routesReady.then((ok) => alive && ok && setReady(true));
    return () => {
      alive = false;
    };
  }, [routesReady]);
  const languageType = useSelector((s: RootState) => s.setter.languageType);
  useEffect(() => {
    void applyEffectiveLanguage(languageType);
  }, [languageType]);
  const router = useMemo(() => (ready ? createWindowRouter(slots) : undefined), [ready, slots]);
  return router ? <WindowRouter router={router} /> : <LoadingView />;
}
