// The root component: main-page shows the loading view until its
// preparation has finished, then the router; every other window shows the
// router at once.
import { useEffect, useMemo, useState } from 'react';
import { useSelector } from 'react-redux';
import { isMainWindow } from '../native';
import { selectLanguageType } from '../preferences';
import { applyEffectiveLanguage } from './language-sync';
import { LoadingView } from './loading-view';
import { createWindowRouter, WindowRouter } from './router';

export function Root({ routesReady }: { routesReady: Promise<boolean> }) {
  const [ready, setReady] = useState(() => !isMainWindow());
  useEffect(() => {
    let alive = true;
    routesReady.then((ok) => alive && ok && setReady(true));
    return () => {
      alive = false;
    };
  }, [routesReady]);
  const languageType = useSelector(selectLanguageType);
  useEffect(() => {
    void applyEffectiveLanguage(languageType);
  }, [languageType]);
  const router = useMemo(() => (ready ? createWindowRouter() : undefined), [ready]);
  return router ? <WindowRouter router={router} /> : <LoadingView />;
}
