import { useEffect, useState } from 'react';
import { invoke, isNativeAvailable, listen } from '../native/client';
import { NATIVE_EVENTS } from '../native/events';

interface ReceivedEvent {
  seq: number;
  name: string;
  payload: string;
}

const SENTRY_ENABLED_KEY = 'tavro.sentry.enabled.v1';
const MAX_EVENTS = 50;

export function App() {
  const [nativeState, setNativeState] = useState<'connecting' | 'ready' | 'unavailable' | 'error'>(
    isNativeAvailable() ? 'connecting' : 'unavailable',
  );
  const [error, setError] = useState<string | null>(null);
  const [events, setEvents] = useState<ReceivedEvent[]>([]);

  useEffect(() => {
    if (!isNativeAvailable()) return;
    // The native reporting switch starts off on every run; the page hands it
    // the user's stored choice each time it loads.
    const enabled = localStorage.getItem(SENTRY_ENABLED_KEY) === 'true';
    invoke('set_sentry_enabled', { enabled })
      .then(() => setNativeState('ready'))
      .catch((e: unknown) => {
        setNativeState('error');
        setError(String(e));
      });
    let seq = 0;
    const stops = NATIVE_EVENTS.map((name) =>
      listen(name, (payload) => {
        seq += 1;
        const entry = { seq, name, payload: JSON.stringify(payload) };
        setEvents((prev) => [entry, ...prev].slice(0, MAX_EVENTS));
      }),
    );
    return () => stops.forEach((stop) => stop());
  }, []);

  return (
    <main className="app">
      <h1>Tavro</h1>
      <p data-testid="native-state">Native side: {nativeState}</p>
      {error && <p data-testid="native-error">{error}</p>}
      <h2>Events</h2>
      <ul data-testid="events">
        {events.map((e) => (
          <li key={e.seq} data-event={e.name}>
            <code>{e.name}</code> {e.payload}
          </li>
        ))}
      </ul>
    </main>
  );
}
