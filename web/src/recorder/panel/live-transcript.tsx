// The live transcript: the history, then the confirmed segments not already
// in it, then the live ones drawn lighter, each with its start time; the
// list follows its end.
import { useEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { RealtimeSnapshot } from '../realtime/realtime-driver';
import { formatRecordingTime } from './recording-time';

export function LiveTranscript({ snapshot }: { snapshot: RealtimeSnapshot }) {
  const { t } = useTranslation();
  const end = useRef<HTMLDivElement>(null);
  const lines = useMemo(() => {
    const history = new Set(snapshot.historySegments.map((s) => s.id));
    return [
      ...snapshot.historySegments.map((s) => ({ s, live: false })),
      ...snapshot.confirmedSegments.filter((s) => !history.has(s.id)).map((s) => ({ s, live: false })),
      ...snapshot.unconfirmedSegments.map((s) => ({ s, live: true })),
    ].filter(({ s }) => s.text.trim() !== '');
  }, [snapshot]);
  const key = lines.map(({ s }) => s.id + ':' + s.text).join('|');
  useEffect(() => end.current?.scrollIntoView?.({ block: 'end' }), [key]);
  if (lines.length === 0)
    return (
      <div className="recorder-panel-center">
        <span>{t('recordingInProgress')}</span>
      </div>
    );
  return (
    <div data-region="live-transcript">
      {lines.map(({ s, live }) => (
        <div className="recorder-transcript-line" data-live={live} key={s.id}>
          <span className="recorder-transcript-time">{formatRecordingTime(s.start)}</span>
          <span className="recorder-transcript-text">{s.text.trim()}</span>
        </div>
      ))}
      <div ref={end} />
    </div>
  );
}
