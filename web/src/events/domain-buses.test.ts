import { describe, expect, it, vi } from 'vitest';
import { MemoryWindows } from '../native/testing/memory-windows';
import { createDomainBuses, type DomainBus } from './domain-buses';
import type { DomainEvent } from './domain-event';

const CREATED = 'domain:file-created';

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('domain buses', () => {
  it.each([
    ['file', { fileId: 4 }, 'file:4'],
    ['file', { sortOption: {} }, 'file-list:device'],
    ['transcription', { fileId: 4 }, 'transcription:4'],
    ['transcription', {}, 'transcription:settings'],
    ['summary', { fileId: 4 }, 'summary:4'],
    ['summary', {}, 'summary:module'],
    ['auth', { userId: 1 }, 'auth'],
    ['import', { taskId: 't1', updatedAt: 77 }, 'import:t1'],
  ] as const)('the %s bus gives %j the aggregate %s', (domain, payload, aggregateId) => {
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const before = Date.now();
    // Any name: the defaults are the bus's, whatever the event.
    const record = (buses[domain] as DomainBus).publish('domain:x', payload);
    expect(record.aggregateId).toBe(aggregateId);
    if (domain === 'auth') expect(record.version).toBe(1);
    else if (domain === 'import') expect(record.version).toBe(77);
    else expect(record.version).toBeGreaterThanOrEqual(before);
    expect(record.eventId).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('calls handlers in order and goes on past one that throws', () => {
    const buses = createDomainBuses(new MemoryWindows().transport('main-page'));
    const seen: string[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    buses.file.subscribe(CREATED, () => seen.push('a'));
    buses.file.subscribe(CREATED, () => {
      throw new Error('boom');
    });
    const stop = buses.file.subscribe(CREATED, () => seen.push('c'));
    buses.file.publish(CREATED, { fileId: 1, changedFields: ['created'] }, { broadcast: false });
    stop();
    buses.file.publish(CREATED, { fileId: 1, changedFields: ['created'] }, { broadcast: false });
    expect(seen).toEqual(['a', 'c', 'a']);
    expect(error).toHaveBeenCalledWith('[event-center] handler failed eventType=domain:file-created', expect.any(Error));
    error.mockRestore();
  });

  it('delivers a mirrored event once in each other window and not again in the sender', async () => {
    const hub = new MemoryWindows();
    const main = createDomainBuses(hub.transport('main-page'));
    const setting = createDomainBuses(hub.transport('setting-main-page'));
    const bar = createDomainBuses(hub.transport('meeting-recorder-window'));
    await Promise.all([main, setting, bar].map((b) => b.file.startMirror()));
    await main.file.startMirror(); // a second start listens no second time
    const got = { main: [] as DomainEvent[], setting: [] as DomainEvent[], bar: [] as DomainEvent[] };
    main.file.subscribe(CREATED, (e) => got.main.push(e));
    setting.file.subscribe(CREATED, (e) => got.setting.push(e));
    bar.file.subscribe(CREATED, (e) => got.bar.push(e));
    const record = main.file.publish(CREATED, { fileId: 9, changedFields: ['created'] }, { version: 5 });
    await flush();
    expect(got.main).toEqual([record]);
    expect(got.setting).toEqual([record]);
    expect(got.bar).toEqual([record]);
    expect(hub.listenerCount('main-page', 'tavro://file-domain-event')).toBe(1);
    expect(hub.sent).toEqual([
      { from: 'main-page', to: '*', name: 'tavro://file-domain-event', payload: { event: record, sourceLabel: 'main-page' } },
    ]);
  });

  it('keeps unmirrored types and broadcast false in their window', async () => {
    const hub = new MemoryWindows();
    const main = createDomainBuses(hub.transport('main-page'));
    main.file.publish('domain:file-renamed', { fileId: 1, changedFields: ['title'] }, { broadcast: false });
    main.auth.publish('domain:login-modal-open-requested', {});
    main.import.publish('domain:import-started', { taskId: 'x', updatedAt: 1 } as never);
    main.auth.publish('domain:auth-signed-in', { userId: 3 });
    await flush();
    expect(hub.sent.map((s) => s.name)).toEqual(['tavro://auth-domain-event']);
  });

  it('ignores a mirror message of a type the domain does not mirror', async () => {
    const hub = new MemoryWindows();
    const setting = createDomainBuses(hub.transport('setting-main-page'));
    await setting.auth.startMirror();
    const seen: string[] = [];
    setting.auth.subscribe('domain:login-modal-open-requested', (e) => seen.push(e.eventType));
    const event = { eventId: 'e', eventType: 'domain:login-modal-open-requested', aggregateId: 'auth', version: 1, occurredAt: 1, payload: {} };
    await hub.transport('main-page').emit('tavro://auth-domain-event', { event, sourceLabel: 'main-page' });
    await flush();
    expect(seen).toEqual([]);
  });
});
