// The window's ports as pages reach them: the one object of the window's
// start-up context, handed down through React rather than a module global,
// so a test renders a page over ports of its own. Outside main-page the
// routes show before the ports phase has run; `usePortsReady` tells a page
// when the ports are in place (at once when no start is given).
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import type { WindowPorts } from './ports';

interface PortsValue {
  ports: WindowPorts;
  ready?: Promise<unknown>;
}

const PortsContext = createContext<PortsValue>({ ports: {} });

export function WindowPortsProvider({ ports, ready, children }: { ports: WindowPorts; ready?: Promise<unknown>; children: ReactNode }) {
  return <PortsContext.Provider value={{ ports, ready }}>{children}</PortsContext.Provider>;
}

/** The window's ports; a key is there once its feature's ports step ran. */
export function useWindowPorts(): WindowPorts {
  return useContext(PortsContext).ports;
}

/** True once the window's start has put its ports in place. */
export function usePortsReady(): boolean {
  const { ready } = useContext(PortsContext);
  const [done, setDone] = useState(ready === undefined);
  useEffect(() => {
    if (!ready) return;
    let alive = true;
    ready.then(
      () => alive && setDone(true),
      () => alive && setDone(true),
    );
    return () => {
      alive = false;
    };
  }, [ready]);
  return done;
}
