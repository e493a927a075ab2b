// The wait before another e-mail code may be asked for one scene and
// address, as a page shows it: refreshed every second while it runs.
import { useEffect, useState } from 'react';
import type { EmailCodeCooldown } from '../../account';

export interface CooldownView {
  remainingSeconds: number;
  isInCooldown: boolean;
}

export function useCooldown(cooldown: EmailCodeCooldown | undefined, scene: string, email: string): CooldownView {
  const read = () => cooldown?.remainingSeconds(scene, email) ?? 0;
  const [remaining, setRemaining] = useState(read);
  useEffect(() => {
    setRemaining(read());
    return cooldown?.subscribe(() => setRemaining(read()));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cooldown, scene, email]);
  useEffect(() => {
    if (remaining <= 0) return;
    const timer = setInterval(() => setRemaining(read()), 1000);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [remaining > 0, cooldown, scene, email]);
  return { remainingSeconds: remaining, isInCooldown: remaining > 0 };
}
