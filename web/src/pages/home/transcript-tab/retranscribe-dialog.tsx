// "Retranscription Settings": cloud or on-device, the model, the audio
// language; confirming starts a new transcription of the file.
import { Alert, Button, Modal, Segmented, Select } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { openSettingWindow, ROUTE_SETTING_AIMODEL } from '../../../navigation';
import { chooseLocalModel, labelOfCode, type Capabilities, type TranscriptionMode, type TranscriptionParams } from '../../../transcription';

export interface RetranscribeDialogProps {
  open: boolean;
  mode: TranscriptionMode;
  params: TranscriptionParams;
  loadCapabilities(): Promise<Capabilities | undefined>;
  summaryRunning: boolean;
  onCancel(): void;
  onConfirm(params: TranscriptionParams): void;
}

export function RetranscribeDialog(props: RetranscribeDialogProps) {
  const { t, i18n } = useTranslation();
  const [mode, setMode] = useState<TranscriptionMode>(props.mode);
  const [model, setModel] = useState('');
  const [language, setLanguage] = useState<string | undefined>(props.params.language);
  const [languageMode, setLanguageMode] = useState(props.params.languageMode);
  const [capabilities, setCapabilities] = useState<Capabilities | undefined>();

  // Once per opening: the asked mode, the stored model when downloaded.
  useEffect(() => {
    if (!props.open) return;
    setMode(props.mode);
    setLanguage(props.params.language);
    setLanguageMode(props.params.languageMode);
    let alive = true;
    props.loadCapabilities().then(
      (c) => {
        if (!alive) return;
        setCapabilities(c);
        setModel(chooseLocalModel(props.params.model, c?.local.models ?? []));
      },
      () => alive && setCapabilities(undefined),
    );
    return () => {
      alive = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.open]);

  const models = capabilities?.local.models ?? [];
  const languages = (mode === 'cloud' ? capabilities?.cloud.languages : capabilities?.local.languages) ?? capabilities?.local.languages ?? [];
  const localWithoutModel = mode === 'local' && !model;
  return (
    <Modal
      open={props.open}
      title={t('transcriptRetranscriptionTitle')}
      width={470}
      onCancel={props.onCancel}
      footer={[
        <Button key="cancel" onClick={props.onCancel}>{t('transcriptCancel')}</Button>,
        <Button
          key="confirm"
          type="primary"
          disabled={props.summaryRunning || localWithoutModel}
          data-control="retranscribe-confirm"
          onClick={() => props.onConfirm({ mode, languageMode, ...(language ? { language } : {}), model: mode === 'cloud' ? '' : model })}
        >
          {t('transcriptConfirm')}
        </Button>,
      ]}
    >
      <div className="detail-dialog-section" data-testid="retranscribe-dialog">
        <div className="detail-dialog-heading">{t('transcriptModelSettings')}</div>
        <Segmented
          block
          value={mode}
          onChange={(v) => setMode(v as TranscriptionMode)}
          options={[
            { value: 'cloud', label: t('transcriptCloudAi') },
            { value: 'local', label: t('transcriptOnDevice') },
          ]}
        />
        {mode === 'local' &&
          (models.length === 0 ? (
            <div className="detail-dialog-row">
              <span>{t('transcriptModel')}</span>
              <Button type="link" onClick={() => void openSettingWindow({ route: ROUTE_SETTING_AIMODEL })}>{t('transcriptDownloadAndSelect')}</Button>
            </div>
          ) : (
            <div className="detail-dialog-row">
              <span>{t('transcriptModel')}</span>
              <Select value={model || undefined} style={{ width: 220 }} onChange={setModel} options={models.map((m) => ({ value: m.id, label: m.label }))} />
            </div>
          ))}
        {mode === 'local' ? (
          <Alert type="info" showIcon message={<><div>{t('transcriptLocalHint1')}</div><div>{t('transcriptLocalHint2')}</div></>} />
        ) : (
          <Alert type="info" showIcon message={t('transcriptCloudHint')} />
        )}
        <div className="detail-dialog-heading">{t('transcriptLanguageSettings')}</div>
        <div className="detail-dialog-row">
          <span>{t('transcriptAudioLanguage')}</span>
          <Select
            value={language}
            style={{ width: 220 }}
            showSearch
            optionFilterProp="label"
            onChange={(v) => {
              setLanguage(v);
              setLanguageMode('manual');
            }}
            // The capabilities name each language in English; the picker names it in the interface's language.
            options={languages.map((l) => ({ value: l.id, label: labelOfCode(l.id, i18n.language) }))}
          />
        </div>
      </div>
    </Modal>
  );
}
