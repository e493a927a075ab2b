// Transcripts & Summaries: the defaults of every new transcription and
// summary. The focus query scrolls to the live-transcription or the
// automation section.
import { Button, Modal, Select } from 'antd';
import { useEffect, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import { useNavigate, useSearchParams } from 'react-router';
import { ROUTE_SETTING_AIMODEL } from '../../navigation';
import { selectLanguageType } from '../../preferences';
import type { TranscriptionSettings } from '../../settings';
import { useSummarySettings, type SummarySettingsStore } from '../../summary';
import {
  interfaceBasedLanguage,
  isSupportedLanguage,
  languageOptions,
  useTranscriptionSettings,
  type TranscriptionCommandPort,
  type TranscriptionSettingsStore,
} from '../../transcription';
import { usePortsReady, useWindowPorts } from '../../wiring';
import { SettingsPage, SettingsRow, SettingsSection, SettingsSwitchRow, useSettingsToast } from './settings-parts';
import { useModelRows } from './use-model-rows';

const CLOUD = '__cloud_transcription__';
const LOCAL = 'local:';
const MISSING = LOCAL + 'missing';

// Scrolls to its section once the page's rows are in place (before, the
// page is shorter than it will be).
function FocusSection({ id, focus, settled, children }: { id: string; focus: string | null; settled: boolean; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (focus !== id || !settled || !ref.current) return;
    ref.current.scrollIntoView({ behavior: 'smooth', block: 'start' });
    ref.current.focus({ preventScroll: true });
  }, [focus, id, settled]);
  return (
    <div ref={ref} tabIndex={-1} data-focus-section={id} style={{ outline: 'none', scrollMarginTop: 8 }}>
      {children}
    </div>
  );
}

function WholeSettings({ settings, summarySettings, port }: { settings: TranscriptionSettingsStore; summarySettings: SummarySettingsStore; port: TranscriptionCommandPort }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const [query] = useSearchParams();
  const focus = query.get('focus');
  const [toast, holder] = useSettingsToast();
  const [modal, modalHolder] = Modal.useModal();
  const languageType = useSelector(selectLanguageType);
  const current = useTranscriptionSettings(settings);
  const summary = useSummarySettings(summarySettings);
  const { rows } = useModelRows(port);
  const downloaded = (rows ?? []).filter((r) => r.status === 'downloaded');
  const hasModels = downloaded.length > 0;

  const save = (work: () => unknown) => {
    try {
      work();
    } catch {
      void toast.error(t('settingSaveFailed'));
    }
  };
  const store = (change: Partial<TranscriptionSettings>) => save(() => settings.update(change));

  // This build offers the cloud summary model only: a stored local mode becomes cloud.
  useEffect(() => {
    if (summary.defaultMode !== 'cloud') save(() => summarySettings.update({ defaultMode: 'cloud' }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const modelValue =
    current.defaultMode === 'cloud' ? CLOUD : downloaded.some((m) => m.id === current.defaultModel) ? LOCAL + current.defaultModel : MISSING;
  const modelOptions = [
    { value: CLOUD, label: t('settingCloudAi') },
    ...(hasModels
      ? downloaded.map((m) => ({ value: LOCAL + m.id, label: t('settingOnDeviceModel', { name: m.name }) }))
      : [{ value: MISSING, label: t('settingOnDeviceModel', { name: t('settingDownloadModelFirst') }), disabled: true }]),
  ];
  const chooseModel = (value: string) =>
    store(value === CLOUD ? { defaultMode: 'cloud', defaultModel: '' } : { defaultMode: 'local', defaultModel: value.slice(LOCAL.length) });

  const language =
    current.languageMode === 'manual' && isSupportedLanguage(current.language) ? current.language : interfaceBasedLanguage(languageType);

  const realtimeValue =
    downloaded.find((m) => m.id === current.realtimeTranscriptionModel)?.id ??
    (current.defaultMode === 'local' ? downloaded.find((m) => m.id === current.defaultModel)?.id : undefined) ??
    downloaded[0]?.id;
  const toggleRealtime = (on: boolean) => {
    if (on && !hasModels) {
      void modal.confirm({
        title: t('settingRealtime'),
        content: t('settingRealtimeNeedsModel'),
        okText: t('settingDownloadModel'),
        cancelText: t('settingCancel'),
        onOk: () => navigate(ROUTE_SETTING_AIMODEL),
      });
      return;
    }
    store({ realtimeTranscriptionDuringRecording: on });
  };

  const noModelHint = (
    <>
      {t('settingDownloadModelFirst')}
      <Button type="link" size="small" style={{ padding: '0 4px', height: 'auto', fontSize: 12 }} onClick={() => navigate(ROUTE_SETTING_AIMODEL)} data-testid="whole-aimodel-link">
        {t('settingAiModelsLink')}
      </Button>
    </>
  );
  return (
    <>
      {holder}
      {modalHolder}
      <SettingsSection data-section="model">
        <SettingsRow
          title={t('settingTranscriptionModel')}
          description={rows && !hasModels ? noModelHint : undefined}
          action={
            // Until the models are listed a stored local model would read as missing.
            <Select
              size="small"
              style={{ width: 260 }}
              data-testid="whole-transcription-model"
              loading={rows === undefined}
              value={rows === undefined && current.defaultMode !== 'cloud' ? undefined : modelValue}
              options={modelOptions}
              onChange={chooseModel}
            />
          }
        />
        <SettingsRow
          title={t('settingAudioLanguage')}
          action={
            <Select
              size="small"
              showSearch={{ optionFilterProp: 'label' }}
              style={{ width: 260 }}
              data-testid="whole-audio-language"
              value={language}
              options={languageOptions(i18n.language).map((o) => ({ value: o.id, label: o.label }))}
              onChange={(code: string) => store({ language: code, languageMode: 'manual' })}
            />
          }
        />
      </SettingsSection>
      <SettingsSection data-section="summary">
        <SettingsRow
          title={t('settingSummaryModel')}
          action={
            <Select
              size="small"
              style={{ width: 260 }}
              data-testid="whole-summary-model"
              value="cloud"
              options={[{ value: 'cloud', label: t('settingCloudSummaryModel') }]}
              onChange={() => save(() => summarySettings.update({ defaultMode: 'cloud' }))}
            />
          }
        />
      </SettingsSection>
      <SettingsSection data-section="title">
        <SettingsSwitchRow title={t('settingAiTitle')} description={t('settingAiTitleDesc')} checked={summary.aiTitleEnabled} onChange={(on) => save(() => summarySettings.update({ aiTitleEnabled: on }))} testId="switch-ai-title" />
      </SettingsSection>
      <FocusSection id="wholeRecordingRealtime" focus={focus} settled={rows !== undefined}>
        <SettingsSection data-section="realtime">
          <SettingsSwitchRow title={t('settingRealtime')} checked={current.realtimeTranscriptionDuringRecording} onChange={toggleRealtime} testId="switch-realtime" />
          {current.realtimeTranscriptionDuringRecording && hasModels && (
            <SettingsRow
              title={t('settingRealtimeModel')}
              action={
                <Select
                  size="small"
                  style={{ width: 260 }}
                  data-testid="whole-realtime-model"
                  value={realtimeValue}
                  options={downloaded.map((m) => ({ value: m.id, label: t('settingOnDeviceModel', { name: m.name || m.id }) }))}
                  onChange={(id: string) => store({ realtimeTranscriptionModel: id })}
                />
              }
            />
          )}
        </SettingsSection>
      </FocusSection>
      <FocusSection id="wholeAutoSettings" focus={focus} settled={rows !== undefined}>
        <SettingsSection data-section="automation">
          <SettingsSwitchRow title={t('settingAskOnImport')} checked={current.askTranscriptionSettingsOnImport} onChange={(on) => store({ askTranscriptionSettingsOnImport: on })} testId="switch-ask-on-import" />
          <SettingsSwitchRow title={t('settingAutoTranscribe')} checked={current.autoTranscribeAfterRecordOrImport} onChange={(on) => store({ autoTranscribeAfterRecordOrImport: on })} testId="switch-auto-transcribe" />
          <SettingsSwitchRow title={t('settingAutoSummarize')} checked={summary.autoSummaryEnabled} onChange={(on) => save(() => summarySettings.update({ autoSummaryEnabled: on }))} testId="switch-auto-summarize" />
        </SettingsSection>
      </FocusSection>
    </>
  );
}

export default function SettingWholePage() {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const ready = usePortsReady();
  const description = (
    <>
      <div>{t('settingWholeDesc')}</div>
      <div>{t('settingWholeAiNote')}</div>
    </>
  );
  return (
    <SettingsPage title={t('settingWholeTitle')} description={description} page="setting-whole">
      {ready && ports.transcriptionSettings && ports.summarySettings && ports.transcriptionCommandPort && (
        <WholeSettings settings={ports.transcriptionSettings} summarySettings={ports.summarySettings} port={ports.transcriptionCommandPort} />
      )}
    </SettingsPage>
  );
}
