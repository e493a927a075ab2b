// The summary's time anchors: "tavro://audio/seek?fileId=<id>&t=<seconds>",
// both whole decimal numbers. Anything else is no seek link.
export const SEEK_LINK_PREFIX = 'tavro://audio/seek';

export interface SeekLink {
  fileId: number;
  seconds: number;
}

const WHOLE = /^\d+$/;

export function parseSeekLink(href: string): SeekLink | undefined {
  const match = /^tavro:\/\/audio\/seek\?fileId=([^&#]*)&t=([^&#]*)$/.exec(href);
  if (!match) return undefined;
  const [, id, t] = match;
  if (!WHOLE.test(id!) || !WHOLE.test(t!)) return undefined;
  const fileId = Number(id);
  const seconds = Number(t);
  if (!Number.isSafeInteger(fileId) || !Number.isSafeInteger(seconds)) return undefined;
  return { fileId, seconds };
}

export function seekLinkOf(fileId: number, seconds: number): string {
  return `${SEEK_LINK_PREFIX}?fileId=${fileId}&t=${Math.max(0, Math.floor(seconds))}`;
}
