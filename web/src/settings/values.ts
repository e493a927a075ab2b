// The small normalisations the stored records share.

export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A flag as stored, else the default. */
export const flagOr = (v: unknown, fallback: boolean): boolean => (typeof v === 'boolean' ? v : fallback);

/** The trimmed text when it is not empty. */
export function trimmedText(v: unknown): string | undefined {
  const text = typeof v === 'string' ? v.trim() : '';
  return text === '' ? undefined : text;
}

export const finiteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
export const positiveInteger = (v: unknown): v is number => Number.isInteger(v) && (v as number) > 0;
