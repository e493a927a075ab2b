// The wait before another e-mail code may be asked, per window: 60 seconds
// after a successful send, for the same scene and e-mail (trimmed, lower
// case). Not kept across a restart.
export const EMAIL_CODE_COOLDOWN_MS = 60_000;

export class EmailCodeCooldown {
  private readonly until = new Map<string, number>();
  private readonly listeners = new Set<() => void>();

  constructor(private readonly now: () => number = Date.now) {}

  private key(scene: string, email: string): string {
    return scene + ':' + email.trim().toLowerCase();
  }

  /** After a successful send. */
  started(scene: string, email: string): void {
    this.until.set(this.key(scene, email), this.now() + EMAIL_CODE_COOLDOWN_MS);
    for (const listener of [...this.listeners]) listener();
  }

  /** Calls listener after each start; answers the function that stops it. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Whole seconds left, rounded up, never below 0. */
  remainingSeconds(scene: string, email: string): number {
    const until = this.until.get(this.key(scene, email));
    return until === undefined ? 0 : Math.max(0, Math.ceil((until - this.now()) / 1000));
  }
}

/** The e-mail form the dialogs accept. */
export const isEmailAddress = (text: string): boolean => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text);
