// The player bar under the detail page's tabs: skip back, play or pause,
// skip forward; the time, the slider and the duration; the rate list.
import { CaretRightFilled, PauseOutlined, RedoOutlined, UndoOutlined } from '@ant-design/icons';
import { Button, Popover, Slider } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock } from '../export';
import { PLAYBACK_RATES } from './playback-controller';
import { usePlayback } from './playback-context';
import './playback.css';

const SKIP_SECONDS = 15;
const RATES_DOWN = [...PLAYBACK_RATES].reverse();

export function PlayerBar({ locked = false }: { locked?: boolean }) {
  const { t } = useTranslation();
  const { controller, state } = usePlayback();
  const { status, currentTime, duration, playbackRate } = state;
  const [dragging, setDragging] = useState<number | undefined>();
  const [ratesOpen, setRatesOpen] = useState(false);
  // A new duration makes a drag in progress meaningless.
  useEffect(() => setDragging(undefined), [duration]);
  const controlsOff = locked || status === 'unplayable' || status === 'unready' || status === 'preparing';
  const sliderOff = locked || status === 'unplayable' || status === 'unready';
  const playing = status === 'playing';
  const shown = dragging ?? currentTime;
  return (
    <div className={`player-bar${controlsOff ? ' player-bar-off' : ''}`} data-testid="player-bar" data-status={status}>
      <div className="player-bar-controls">
        <Button type="text" icon={<UndoOutlined />} aria-label={t('playerSkipBack')} title={t('playerSkipBack')} disabled={controlsOff} onClick={() => controller.skip(-SKIP_SECONDS)} data-control="skip-back" />
        <Button
          type="primary"
          shape="circle"
          icon={playing ? <PauseOutlined /> : <CaretRightFilled />}
          aria-label={playing ? t('playerPause') : t('playerPlay')}
          disabled={controlsOff}
          onClick={() => (playing ? controller.pause() : controller.play())}
          data-control="play"
        />
        <Button type="text" icon={<RedoOutlined />} aria-label={t('playerSkipForward')} title={t('playerSkipForward')} disabled={controlsOff} onClick={() => controller.skip(SKIP_SECONDS)} data-control="skip-forward" />
      </div>
      <span className="player-bar-time" data-testid="player-current">{formatClock(shown)}</span>
      <Slider
        className="player-bar-slider"
        min={0}
        max={duration > 0 ? duration : 1}
        step={0.01}
        value={Math.min(shown, duration > 0 ? duration : 0)}
        disabled={sliderOff}
        tooltip={{ formatter: (v) => formatClock(v ?? 0) }}
        onChange={(v) => setDragging(v)}
        onChangeComplete={(v) => {
          setDragging(undefined);
          controller.seek(v, 'slider');
        }}
        data-testid="player-slider"
      />
      <span className="player-bar-time" data-testid="player-duration">{formatClock(duration)}</span>
      <Popover
        open={ratesOpen && !locked}
        onOpenChange={setRatesOpen}
        trigger="click"
        placement="top"
        content={
          <div className="player-bar-rates" data-testid="player-rates">
            {RATES_DOWN.map((rate) => (
              <button
                type="button"
                key={rate}
                className={rate === playbackRate ? 'player-bar-rate player-bar-rate-current' : 'player-bar-rate'}
                onClick={() => {
                  controller.setPlaybackRate(rate);
                  setRatesOpen(false);
                }}
              >
                {`${rate}x`}
              </button>
            ))}
          </div>
        }
      >
        <Button type="text" className="player-bar-rate-button" disabled={locked} aria-label={t('playerRate')} data-control="rate">
          {`${playbackRate}x`}
        </Button>
      </Popover>
    </div>
  );
}
