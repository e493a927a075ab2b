// The recording settings sheet: system audio, the microphone beside it, and
// the audio language. It slides up over the panel; closing it by its mask
// or its close button discards the changes.
import { CloseOutlined } from '@ant-design/icons';
import { Button, Select, Switch } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { RecorderPanelController, SheetChoice } from './panel-controller';

export function RecordingSettingsSheet({ controller, onClose }: { controller: RecorderPanelController; onClose(): void }) {
  const { t } = useTranslation();
  const [choice, setChoice] = useState<SheetChoice>(() => controller.sheetDefaults());
  const [busy, setBusy] = useState(false);
  useEffect(() => void controller.microphoneAvailable(), [controller]);
  const change = async (patch: { systemAudio?: boolean; microphoneToo?: boolean }) => {
    const next = await controller.sheetSwitch(choice, patch);
    if (next) setChoice(next);
  };
  const confirm = async () => {
    setBusy(true);
    const closed = await controller.applySheet(choice);
    setBusy(false);
    if (closed) onClose();
  };
  return (
    <>
      <div className="recorder-sheet-mask" onClick={onClose} />
      <div className="recorder-sheet" data-region="recording-settings">
        <div className="recorder-sheet-head">
          <span>{t('recordingSettingsTitle')}</span>
          <Button type="text" size="small" icon={<CloseOutlined />} aria-label={t('recorderClosePanel')} onClick={onClose} />
        </div>
        <div className="recorder-sheet-group">{t('recordingSettingsMicrophone')}</div>
        <div className="recorder-sheet-row">
          <div>
            <div>{t('audioSourceSystem')}</div>
            <div className="recorder-sheet-hint">{t('recordingSettingsSystemAudioHint')}</div>
          </div>
          <Switch data-control="system-audio" checked={choice.systemAudio} onChange={(v) => void change({ systemAudio: v })} />
        </div>
        {choice.systemAudio && (
          <div className="recorder-sheet-row">
            <span>{t('recordingSettingsMicrophoneToo')}</span>
            <Switch data-control="microphone-too" checked={choice.microphoneToo} onChange={(v) => void change({ microphoneToo: v })} />
          </div>
        )}
        <div className="recorder-sheet-group">{t('recordingSettingsLanguage')}</div>
        <div className="recorder-sheet-row">
          <span>{t('recordingSettingsAudioLanguage')}</span>
          <Select
            style={{ width: 200 }}
            value={choice.language}
            options={controller.languageChoices().map((o) => ({ value: o.id, label: o.label }))}
            onChange={(language) => setChoice({ ...choice, language })}
            showSearch
            optionFilterProp="label"
          />
        </div>
        <div className="recorder-sheet-buttons">
          <Button onClick={onClose}>{t('recorderCancel')}</Button>
          <Button type="primary" loading={busy} onClick={() => void confirm()} data-control="sheet-confirm">
            {t('recordingSettingsConfirm')}
          </Button>
        </div>
      </div>
    </>
  );
}
