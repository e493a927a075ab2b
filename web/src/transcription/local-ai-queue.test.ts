import { describe, expect, it, vi } from 'vitest';
import { LocalAiQueue } from './local-ai-queue';

const until = async (cond: () => boolean) => {
  while (!cond()) await new Promise((r) => setTimeout(r, 1));
};

describe('local AI queue', () => {
  it('runs jobs strictly one after the other, a throwing one not stopping the next', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const queue = new LocalAiQueue();
    const seen: string[] = [];
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    queue.enqueue({ queueTaskId: 'q1', taskType: 'localTranscription', run: async () => { seen.push('t1 start'); await held; seen.push('t1 end'); } });
    queue.enqueue({ queueTaskId: 'q2', taskType: 'localSummary', run: async () => { seen.push('s'); throw new Error('boom'); } });
    queue.enqueue({ queueTaskId: 'q3', taskType: 'localTranscription', run: async () => void seen.push('t2') });
    queue.enqueue({ queueTaskId: 'q4', taskType: 'localTranscription', run: async () => void seen.push('dropped') });
    await until(() => seen.length === 1);
    queue.removeQueuedTask({ queueTaskId: 'q4' });
    release();
    await until(() => seen.length === 4);
    expect(seen).toEqual(['t1 start', 't1 end', 's', 't2']);
    expect(error.mock.calls.map((c) => String(c[0]))).toEqual([expect.stringContaining('[local-ai-queue] task failed taskType=localSummary queueTaskId=q2')]);
    error.mockRestore();
  });

  it('drops every waiting job of a type and leaves the others', async () => {
    const queue = new LocalAiQueue();
    const seen: string[] = [];
    queue.enqueue({ queueTaskId: 'a', taskType: 'localTranscription', run: async () => void seen.push('a') });
    queue.enqueue({ queueTaskId: 'b', taskType: 'localSummary', run: async () => void seen.push('b') });
    queue.cancelByTaskType({ taskType: 'localTranscription' });
    await until(() => seen.length === 1);
    expect(seen).toEqual(['b']);
  });
});
