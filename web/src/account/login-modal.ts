// The one sign-in dialog of a window and what should start once the user
// is signed in: a page that needs a session opens it, optionally leaving a
// summary or transcription to continue. The dialog itself follows the two
// requests on the window's auth bus (they stay in the window).
//
// Guaranteed: at most one continuation of each kind is pending; opening
// replaces both (an absent one clears its slot); dismissing drops both; a
// finished sign-in drops the summary one and runs the opener's callback.
// Thread rule: a page has one thread.
import type { DomainBus, AuthEvents } from '../events';
import { AuthEventType } from './auth-events';

export interface SummaryContinuation {
  fileId: number;
  mode?: string;
  selectedTemplateId?: number;
  triggerSource?: string;
}

export interface TranscriptionContinuation {
  fileId: number;
  triggerSource?: string;
}

export interface LoginModalOpenOptions {
  summaryContinuation?: SummaryContinuation;
  transcriptionContinuation?: TranscriptionContinuation;
  // Runs once after a sign-in through this opening.
  onSignedIn?: () => void;
}

export class LoginModalController {
  private summary: SummaryContinuation | undefined;
  private transcription: TranscriptionContinuation | undefined;
  private onSignedIn: (() => void) | undefined;

  constructor(private readonly bus: DomainBus<AuthEvents>) {}

  open(options: LoginModalOpenOptions = {}): void {
    this.summary = options.summaryContinuation;
    this.transcription = options.transcriptionContinuation;
    this.onSignedIn = options.onSignedIn;
    this.bus.publish(AuthEventType.LOGIN_MODAL_OPEN_REQUESTED, {}, { broadcast: false });
  }

  close(): void {
    this.bus.publish(AuthEventType.LOGIN_MODAL_CLOSE_REQUESTED, {}, { broadcast: false });
  }

  /** The dialog's own close button and mask: nothing continues. */
  dismiss(): void {
    this.summary = undefined;
    this.transcription = undefined;
    this.onSignedIn = undefined;
    this.close();
  }

  /** After a successful sign-in in the dialog. */
  signedIn(): void {
    const callback = this.onSignedIn;
    this.onSignedIn = undefined;
    this.close();
    try {
      callback?.();
    } finally {
      this.summary = undefined;
    }
  }

  consumePendingSummaryContinuation(): SummaryContinuation | undefined {
    const c = this.summary;
    this.summary = undefined;
    return c;
  }

  consumePendingTranscriptionContinuation(): TranscriptionContinuation | undefined {
    const c = this.transcription;
    this.transcription = undefined;
    return c;
  }

  clearPendingSummaryContinuation(): void {
    this.summary = undefined;
  }

  clearPendingTranscriptionContinuation(): void {
    this.transcription = undefined;
  }

  /** Calls the dialog's handlers on each request; answers the function that stops. */
  follow(handlers: { opened(): void; closed(): void }): () => void {
    const stops = [
      this.bus.subscribe(AuthEventType.LOGIN_MODAL_OPEN_REQUESTED, () => handlers.opened()),
      this.bus.subscribe(AuthEventType.LOGIN_MODAL_CLOSE_REQUESTED, () => handlers.closed()),
    ];
    return () => stops.forEach((s) => s());
  }
}
