// Flags are stored as INTEGER 0 or 1.
export const SWITCH_OFF = 0;
export const SWITCH_ON = 1;

/** 1 when the stored value is true or 1 (also as text), else 0. */
export const storedFlag = (v: unknown): 0 | 1 => (v === true || v === 1 || v === '1' || v === 'true' ? SWITCH_ON : SWITCH_OFF);
