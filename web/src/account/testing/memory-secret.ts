// The shell's secret service in memory, for the unit tests: one item, its
// issuer kept beside it; `unavailable` makes every call fail as a missing
// keyring does.
import type { SecretPort } from '../session-store';

export interface MemorySecret extends SecretPort {
  item: { secret: string; issuer: string } | undefined;
  unavailable: string | undefined;
}

export function memorySecret(): MemorySecret {
  const m: MemorySecret = {
    item: undefined,
    unavailable: undefined,
    async get() {
      if (m.unavailable) throw m.unavailable;
      return m.item?.secret ?? null;
    },
    async set(secret, issuer) {
      if (m.unavailable) throw m.unavailable;
      m.item = { secret, issuer };
      return null;
    },
    async delete() {
      if (m.unavailable) throw m.unavailable;
      m.item = undefined;
      return null;
    },
  };
  return m;
}
