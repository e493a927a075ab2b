// The transcript's segments: speaker label and start time (with the
// timeline on), the text with the search's matches marked, the segment
// under the playback position in the accent colour; a click seeks there.
// In edit mode every segment is a growing text area. While playing, the
// active segment is kept in the middle until the user scrolls.
import { Input } from 'antd';
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { activeSegmentIndex, speakerColor } from '../../../detail-view';
import { formatClock } from '../../../export';
import { usePlayback } from '../../../playback';
import { findMatches } from '../../../search';
import type { Segment } from '../../../transcription';

export interface SegmentListHandle {
  captureScroll(): void;
  restoreScroll(): void;
  focusFirstVisible(): void;
}

export interface SegmentListProps {
  segments: readonly Segment[];
  displayNameOf(segment: Segment): string;
  showTimeline: boolean;
  editing: boolean;
  drafts: Record<string, string>;
  saveError: boolean;
  onDraft(segmentId: string, text: string): void;
  query: string;
  currentMatch: number;
  onSpeaker(segment: Segment, anchor: HTMLElement): void;
}

const MOVEMENT_WINDOW_MS = 700;

type Captured = { mode: 'auto' } | { mode: 'free'; anchorId: string; offset: number } | undefined;

function marked(text: string, query: string, firstIndex: number, current: number): ReactNode {
  const ranges = query.trim() ? findMatches(text, query) : [];
  if (ranges.length === 0) return text;
  const out: ReactNode[] = [];
  let at = 0;
  ranges.forEach((r, i) => {
    if (r.start > at) out.push(text.slice(at, r.start));
    const index = firstIndex + i;
    out.push(
      <mark key={i} className={index === current ? 'detail-mark detail-mark-current' : 'detail-mark'} data-match-index={index}>
        {text.slice(r.start, r.end)}
      </mark>,
    );
    at = r.end;
  });
  if (at < text.length) out.push(text.slice(at));
  return out;
}

export const SegmentList = forwardRef<SegmentListHandle, SegmentListProps>(function SegmentList(props, ref) {
  const { t } = useTranslation();
  const { controller, state } = usePlayback();
  const list = useRef<HTMLDivElement>(null);
  const movedAt = useRef(0);
  const captured = useRef<Captured>(undefined);
  const playing = state.status === 'playing';
  const active = activeSegmentIndex(props.segments, state.currentTime, state.duration);

  // Where each segment's matches start in the tab's one match order.
  const matchStarts = useMemo(() => {
    let n = 0;
    return props.segments.map((s) => {
      const first = n;
      n += props.query.trim() ? findMatches(s.text, props.query).length : 0;
      return first;
    });
  }, [props.segments, props.query]);

  const centre = (index: number, smooth = false) => {
    const el = list.current?.querySelector<HTMLElement>(`[data-segment-index="${index}"]`);
    el?.scrollIntoView?.({ block: 'center', behavior: smooth ? 'smooth' : 'auto' });
  };

  useEffect(() => {
    if (playing && state.isAutoScroll && active >= 0 && !props.editing) centre(active);
  }, [active, playing, state.isAutoScroll, props.editing]);

  // Playback stopping turns auto-scroll back on.
  useEffect(() => {
    if (!playing) controller.setAutoScroll(true);
  }, [playing, controller]);

  // The current search match comes to the middle; while playing, that is free scrolling.
  useEffect(() => {
    if (props.currentMatch < 0 || !props.query.trim()) return;
    const mark = list.current?.querySelector<HTMLElement>(`[data-match-index="${props.currentMatch}"]`);
    if (!mark) return;
    mark.closest('[data-segment-index]')?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
    if (playing) controller.setAutoScroll(false);
  }, [props.currentMatch, props.query]);

  const moved = () => {
    movedAt.current = Date.now();
    if (playing) controller.setAutoScroll(false);
  };
  const scrolled = () => {
    if (playing && Date.now() - movedAt.current < MOVEMENT_WINDOW_MS) controller.setAutoScroll(false);
  };

  useImperativeHandle(ref, () => ({
    captureScroll() {
      const box = list.current;
      if (!box || !playing) {
        captured.current = undefined;
        controller.setAutoScroll(true);
        return;
      }
      if (state.isAutoScroll) {
        captured.current = { mode: 'auto' };
        return;
      }
      const top = box.getBoundingClientRect().top;
      const first = Array.from(box.querySelectorAll<HTMLElement>('[data-segment-id]')).find((el) => el.getBoundingClientRect().bottom > top);
      captured.current = first ? { mode: 'free', anchorId: first.dataset.segmentId!, offset: first.getBoundingClientRect().top - top } : { mode: 'auto' };
    },
    restoreScroll() {
      const c = captured.current;
      captured.current = undefined;
      const box = list.current;
      if (!c || !box) return;
      if (c.mode === 'auto') {
        if (active >= 0) centre(active);
        return;
      }
      const el = box.querySelector<HTMLElement>(`[data-segment-id="${CSS.escape(c.anchorId)}"]`);
      if (el) box.scrollTop += el.getBoundingClientRect().top - box.getBoundingClientRect().top - c.offset;
    },
    focusFirstVisible() {
      const box = list.current;
      if (!box) return;
      const top = box.getBoundingClientRect().top;
      const area = Array.from(box.querySelectorAll<HTMLTextAreaElement>('textarea')).find((el) => el.getBoundingClientRect().bottom > top);
      if (!area) return;
      area.focus();
      area.setSelectionRange(area.value.length, area.value.length);
    },
  }));

  return (
    <div className="detail-segments-wrap">
      <div className="detail-segments" ref={list} onWheel={moved} onTouchMove={moved} onScroll={scrolled} data-testid="segment-list">
        {props.segments.map((segment, index) => (
          <div
            key={segment.id}
            className={index === active ? 'detail-segment detail-segment-active' : 'detail-segment'}
            data-segment-id={segment.id}
            data-segment-index={index}
            data-testid="segment"
            onClick={() => !props.editing && controller.seek(segment.start, 'transcript')}
          >
            {props.showTimeline && (
              <div className="detail-segment-head">
                <button
                  type="button"
                  className="detail-speaker"
                  style={{ color: speakerColor(segment.speaker) }}
                  data-testid="speaker-label"
                  onClick={(e) => {
                    e.stopPropagation();
                    props.onSpeaker(segment, e.currentTarget);
                  }}
                >
                  {props.displayNameOf(segment)}
                </button>
                <span className="detail-segment-time">{formatClock(segment.start)}</span>
              </div>
            )}
            {props.editing ? (
              <Input.TextArea
                className="detail-segment-edit"
                autoSize={{ minRows: 1 }}
                style={{ minHeight: 20 }}
                value={props.drafts[segment.id] ?? segment.text}
                status={props.saveError ? 'error' : undefined}
                onChange={(e) => props.onDraft(segment.id, e.target.value)}
                onClick={(e) => e.stopPropagation()}
              />
            ) : (
              <div className="detail-segment-text">{marked(segment.text, props.query, matchStarts[index]!, props.currentMatch)}</div>
            )}
          </div>
        ))}
        {props.editing && props.saveError && <div className="detail-error">{t('transcriptParagraphSaveFailed')}</div>}
      </div>
      {playing && !state.isAutoScroll && (
        <div className="detail-free-scroll" data-testid="free-scroll">
          <span>{t('transcriptFreeScrolling')}</span>
          <button
            type="button"
            onClick={() => {
              controller.setAutoScroll(true);
              if (active >= 0) centre(active);
            }}
          >
            {t('transcriptResumeAutoScroll')}
          </button>
        </div>
      )}
    </div>
  );
});
