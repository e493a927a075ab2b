import { beforeEach, describe, expect, it } from 'vitest';
import { downloadFinished, downloadIdOf, sizeLabelMegabytes, usageVersionOf } from './usage-values';

beforeEach(() => localStorage.clear());

describe('usage event values', () => {
  it('the second transcription of a file in the same mode is a regeneration', () => {
    expect(usageVersionOf(7, 'cloud')).toBe('first');
    expect(usageVersionOf(7, 'cloud')).toBe('regenerate');
    expect(usageVersionOf(7, 'local')).toBe('first');
    expect(localStorage.getItem('tavro.analytics.first-marker.7.cloud')).toBe('true');
  });

  it('a download keeps its id until it finished', () => {
    const id = downloadIdOf('whisper-small');
    expect(downloadIdOf('whisper-small')).toBe(id);
    downloadFinished('whisper-small');
    expect(downloadIdOf('whisper-small')).not.toBe(id);
  });

  it.each([
    ['1.5 GB', 1536],
    ['466 MB', 466],
    ['466', 466],
    ['300 KB', 1],
    ['big', undefined],
  ])('%s is %s MB', (label, mb) => expect(sizeLabelMegabytes(label)).toBe(mb));
});
