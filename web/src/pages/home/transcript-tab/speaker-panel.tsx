// The panel a speaker label opens: a new name (or another speaker's), to
// this segment or to every segment of that speaker.
import { Button, Checkbox, Input } from 'antd';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { checkSpeakerName, speakerColor } from '../../../detail-view';

export interface SpeakerChoice {
  speaker: number;
  name: string;
}

export interface SpeakerPanelProps {
  currentName: string;
  others: readonly SpeakerChoice[];
  // Answers the error text to show, or nothing when the panel may close.
  onConfirm(name: string, replaceAll: boolean): Promise<string | undefined>;
  onClose(): void;
}

const CHECK_TEXT = { empty: 'transcriptSpeakerEmpty', tooLong: 'transcriptSpeakerTooLong' } as const;

export function SpeakerPanel(props: SpeakerPanelProps) {
  const { t } = useTranslation();
  const [name, setName] = useState(props.currentName);
  const [replaceAll, setReplaceAll] = useState(true);
  const [error, setError] = useState<string | undefined>();
  const [busy, setBusy] = useState(false);
  const check = checkSpeakerName(name, props.currentName);
  const confirm = async () => {
    if (check === 'unchanged' || busy) return;
    if (check !== 'ok') {
      setError(t(CHECK_TEXT[check]));
      return;
    }
    setBusy(true);
    try {
      const failure = await props.onConfirm(name.trim(), replaceAll);
      if (failure) setError(failure);
      else props.onClose();
    } finally {
      setBusy(false);
    }
  };
  return (
    <div
      className="detail-speaker-panel"
      data-testid="speaker-panel"
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === 'Escape') props.onClose();
      }}
    >
      <div className="detail-speaker-panel-row">
        <Input
          value={name}
          autoFocus
          data-testid="speaker-name"
          status={error ? 'error' : undefined}
          onChange={(e) => {
            setName(e.target.value);
            setError(undefined);
          }}
          onPressEnter={() => void confirm()}
        />
        <Button type="primary" disabled={check === 'unchanged'} loading={busy} onClick={() => void confirm()} data-control="speaker-confirm">
          {t('transcriptSpeakerConfirm')}
        </Button>
      </div>
      {error && <div className="detail-error" data-testid="speaker-error">{error}</div>}
      <div className="detail-speaker-others">
        {props.others.map((o) => (
          <button type="button" key={o.speaker} style={{ color: speakerColor(o.speaker) }} onClick={() => setName(o.name)}>
            {o.name}
          </button>
        ))}
      </div>
      <Checkbox checked={replaceAll} onChange={(e) => setReplaceAll(e.target.checked)}>
        {t('transcriptApplyAll', { name: props.currentName })}
      </Checkbox>
    </div>
  );
}
