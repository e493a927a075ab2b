// The drawings of the sign-in dialog: the Google mark, the dialog's
// illustration and the pointing hand of the onboarding cues.
import type { CSSProperties } from 'react';

export function GoogleMark({ size = 18 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 48 48" aria-hidden="true">
      <path fill="#EA4335" d="M24 9.5c3.5 0 6.6 1.2 9 3.5l6.7-6.7C35.6 2.4 30.2 0 24 0 14.6 0 6.6 5.4 2.6 13.3l7.8 6C12.3 13.6 17.7 9.5 24 9.5z" />
      <path fill="#4285F4" d="M46.5 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.7c-.6 3-2.3 5.5-4.8 7.2l7.5 5.8c4.4-4 7.1-10 7.1-17.5z" />
      <path fill="#FBBC05" d="M10.4 28.7c-.5-1.4-.8-3-.8-4.7s.3-3.3.8-4.7l-7.8-6C1 16.5 0 20.1 0 24s1 7.5 2.6 10.7l7.8-6z" />
      <path fill="#34A853" d="M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.5-5.8c-2.1 1.4-4.8 2.3-8.4 2.3-6.3 0-11.7-4.1-13.6-9.8l-7.8 6C6.6 42.6 14.6 48 24 48z" />
    </svg>
  );
}

/** A microphone over sound waves, in the theme's colours. */
export function SignInIllustration() {
  return (
    <svg width="168" height="112" viewBox="0 0 168 112" aria-hidden="true">
      <rect x="0" y="0" width="168" height="112" rx="18" fill="#F1EFFE" />
      {[18, 30, 42, 54, 114, 126, 138, 150].map((x, i) => {
        const h = [18, 34, 24, 44, 44, 24, 34, 18][i]!;
        return <rect key={x} x={x - 3} y={56 - h / 2} width="6" height={h} rx="3" fill="#B9AEF7" />;
      })}
      <rect x="70" y="22" width="28" height="48" rx="14" fill="#5742E7" />
      <path d="M62 56a22 22 0 0 0 44 0" fill="none" stroke="#5742E7" strokeWidth="5" strokeLinecap="round" />
      <rect x="81.5" y="78" width="5" height="12" rx="2.5" fill="#5742E7" />
      <rect x="70" y="88" width="28" height="5" rx="2.5" fill="#5742E7" />
    </svg>
  );
}

/** The onboarding cue: a pointing hand over the element to press. */
export function PointingHandCue({ size = 40, style }: { size?: number; style?: CSSProperties }) {
  return (
    <span className="tv-pointing-hand" data-testid="pointing-hand-cue" style={{ position: 'absolute', pointerEvents: 'none', ...style }}>
      <svg width={size} height={size} viewBox="0 0 40 40" aria-hidden="true">
        <path
          d="M15 4.5a3 3 0 0 1 6 0V17l1.2-.3a3 3 0 0 1 3.5 2.1l.1.4 1-.3a3 3 0 0 1 3.6 2l.2.6.8-.2a3 3 0 0 1 3.6 2.3l.8 5.2c.4 2.8-.4 5.6-2.2 7.7L32 38H17l-6.8-8.6a3.5 3.5 0 0 1 .3-4.8 3.4 3.4 0 0 1 4.5-.2V4.5z"
          fill="#FFD8A8"
          stroke="#1f2329"
          strokeWidth="1.6"
          strokeLinejoin="round"
        />
      </svg>
    </span>
  );
}
