// "Import Settings", asked before an import when the user wants to be
// asked: what is imported, the model and audio language of the
// transcriptions and, with automatic summaries on, the summary's template.
// Closing it imports nothing.
import { FileOutlined } from '@ant-design/icons';
import { Button, message, Modal, Select, type SelectProps } from 'antd';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  answerOf,
  durationParts,
  fileSummaryOf,
  initialChoice,
  lacksModel,
  megabytes,
  modelChoices,
  type DurationUnit,
  type ImportChoice,
  type SettingsAnswer,
  type SettingsQuestion,
} from '../../audio-import';
import { openSettingWindow, ROUTE_SETTING_AIMODEL } from '../../navigation';
import { localizedTemplateTitle } from '../../summary';
import { languageOptions } from '../../transcription';
import './import-settings.css';

const UNIT_KEYS: Record<DurationUnit, string> = {
  hours: 'importSettingsHours',
  minutes: 'importSettingsMinutes',
  seconds: 'importSettingsSeconds',
};

// One setting: its name and its select.
function SelectRow<V>({ field, label, ...select }: { field: string; label: string } & SelectProps<V>) {
  return (
    <div className="import-settings-row" data-field={field}>
      <span>{label}</span>
      <Select<V> className="import-settings-select" {...select} />
    </div>
  );
}

export interface ImportSettingsDialogProps {
  question: SettingsQuestion;
  onAnswer(answer: SettingsAnswer | undefined): void;
}

export function ImportSettingsDialog({ question, onAnswer }: ImportSettingsDialogProps) {
  const { t, i18n } = useTranslation();
  const [choice, setChoice] = useState<ImportChoice>(() => initialChoice(question));
  const [toast, toastHolder] = message.useMessage();
  const change = (patch: Partial<ImportChoice>) => setChoice((c) => ({ ...c, ...patch }));
  const missing = lacksModel(choice);
  const summary = fileSummaryOf(question);
  const onDevice = t('importSettingsOnDevice');
  const models = modelChoices(question).map((m) =>
    m.kind === 'cloud'
      ? { value: m.value, label: t('importSettingsCloudAi') }
      : m.kind === 'local'
        ? { value: m.value, label: `${onDevice} ${m.label}` }
        : { value: m.value, label: `${onDevice} ${t('importSettingsDownloadModelFirst')}`, disabled: true },
  );
  const confirm = () => {
    const answer = answerOf(question, choice);
    if (answer) onAnswer(answer);
    else void toast.warning(t('importSettingsDownloadModelFirst'));
  };
  return (
    <Modal
      open
      title={t('importSettingsTitle')}
      width={470}
      onCancel={() => onAnswer(undefined)}
      footer={
        <Button type="primary" block disabled={missing} onClick={confirm} data-control="import-settings-start">
          {t('importSettingsStart')}
        </Button>
      }
    >
      {toastHolder}
      <div className="import-settings" data-testid="import-settings-dialog">
        <div className="import-settings-file" data-testid="import-settings-file">
          <FileOutlined className="import-settings-file-icon" />
          <div className="import-settings-file-text">
            {summary.kind === 'one' ? (
              <>
                <div className="import-settings-file-title">{summary.title}</div>
                <div className="import-settings-file-facts">
                  {t('importSettingsSize', { size: megabytes(summary.size) })}
                  {' · '}
                  {durationParts(summary.duration).map(([unit, n]) => t(UNIT_KEYS[unit], { count: n })).join(' ')}
                </div>
              </>
            ) : (
              <>
                <div className="import-settings-file-title">{t('importSettingsBatch')}</div>
                <div className="import-settings-file-facts">{t('importSettingsFileCount', { count: summary.count })}</div>
              </>
            )}
          </div>
        </div>

        <div className="import-settings-heading">{t('importSettingsTranscription')}</div>
        <SelectRow field="model" label={t('importSettingsModel')} value={choice.model} options={models} onChange={(model: string) => change({ model })} />
        {missing && (
          <div className="import-settings-missing" data-testid="import-settings-missing">
            <span>{t('importSettingsDownloadModelFirst')}</span>
            <Button type="link" size="small" onClick={() => void openSettingWindow({ route: ROUTE_SETTING_AIMODEL })}>
              {t('importSettingsAiModels')}
            </Button>
          </div>
        )}
        <SelectRow
          field="language"
          label={t('importSettingsAudioLanguage')}
          value={choice.language}
          showSearch={{ optionFilterProp: 'label' }}
          options={languageOptions(i18n.language).map((o) => ({ value: o.id, label: o.label }))}
          onChange={(language: string) => change({ language, languageMode: 'manual' })}
        />

        {question.autoSummarySnapshot && (
          <>
            <div className="import-settings-heading">{t('importSettingsSummary')}</div>
            <SelectRow
              field="summary-mode"
              label={t('importSettingsSummaryMode')}
              value={question.defaultSummaryMode}
              options={question.summaryModeOptions.map((mode) => ({ value: mode, label: t('importSettingsCloudAi') }))}
            />
            <SelectRow
              field="template"
              label={t('importSettingsTemplate')}
              value={choice.templateId}
              placeholder={t('importSettingsSelectTemplate')}
              options={question.summaryTemplates.map((tpl) => ({ value: tpl.id, label: localizedTemplateTitle(tpl, i18n.language) }))}
              onChange={(templateId: number) => change({ templateId })}
            />
          </>
        )}
      </div>
    </Modal>
  );
}
