// AI Models: one row per catalogue model with its download state; the
// model service in main-page downloads, cancels and removes, and its
// events keep this window's rows current.
import { Progress, Tooltip } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { useTranscriptionSettings, type TranscriptionSettingsStore } from '../../transcription';
import { usePortsReady, useWindowPorts } from '../../wiring';
import { SettingsActionButton, SettingsPage, SettingsRow, SettingsSection, useSettingsToast } from './settings-parts';
import { useModelRows } from './use-model-rows';

function ModelList({ settings }: { settings: TranscriptionSettingsStore }) {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const [toast, holder] = useSettingsToast();
  const [requests, setRequests] = useState<ReadonlySet<string>>(new Set());
  const { defaultMode, defaultModel, realtimeTranscriptionModel } = useTranscriptionSettings(settings);
  const port = ports.transcriptionCommandPort!;
  const { rows, reload } = useModelRows(port);

  const inUse = [defaultMode === 'local' ? defaultModel : '', realtimeTranscriptionModel ?? ''].map((id) => id.trim()).filter(Boolean);
  const run = async (modelId: string, work: () => Promise<unknown>) => {
    setRequests((s) => new Set(s).add(modelId));
    try {
      await work();
    } catch {
      void toast.error(t('settingDownloadFailed'));
      void reload();
    } finally {
      setRequests((s) => {
        const next = new Set(s);
        next.delete(modelId);
        return next;
      });
    }
  };

  if (!rows || rows.length === 0)
    return (
      <SettingsSection>
        {holder}
        <SettingsRow title={rows ? t('settingDownloadModelFirst') : t('settingModelsLoading')} />
      </SettingsSection>
    );
  return (
    <SettingsSection>
      {holder}
      {rows.map((row) => {
        const requesting = requests.has(row.id);
        const percent = Math.max(0, Math.min(100, Math.round((row.progress ?? 0) * 100)));
        let action;
        if (row.status === 'downloading' || (requesting && row.status !== 'downloaded'))
          action = (
            <>
              <Progress percent={percent} size={[120, 6]} data-testid={`model-progress-${row.id}`} data-percent={percent} />
              <SettingsActionButton danger variant="link" onClick={() => run(row.id, () => port.cancelLocalModelDownload({ modelId: row.id }))}>
                {t('settingModelCancel')}
              </SettingsActionButton>
            </>
          );
        else if (row.status === 'downloaded' && inUse.includes(row.id))
          action = (
            <SettingsActionButton disabled testId={`model-in-use-${row.id}`}>
              {t('settingModelInUse')}
            </SettingsActionButton>
          );
        else if (row.status === 'downloaded')
          action = (
            <SettingsActionButton
              loading={requesting}
              onClick={() => run(row.id, () => port.removeDownloadedLocalModel({ modelId: row.id, inUseModelIds: inUse }))}
            >
              {t('settingModelRemove')}
            </SettingsActionButton>
          );
        else
          action = (
            <SettingsActionButton
              variant="primary"
              testId={`model-download-${row.id}`}
              onClick={() => run(row.id, () => port.downloadLocalModel({ modelId: row.id }))}
            >
              {row.status === 'failed' ? t('settingDownloadFailed') : t('settingModelDownload')}
            </SettingsActionButton>
          );
        const description = (
          <>
            {t('settingModelDescription', { size: row.sizeLabel, description: row.description })}
            {row.status === 'failed' && (
              <Tooltip title={row.errorMessage}>
                <div style={{ color: '#E5484D' }} data-testid={`model-failed-${row.id}`} data-error={row.errorMessage ?? ''}>
                  {t('settingDownloadFailed')}
                </div>
              </Tooltip>
            )}
          </>
        );
        return <SettingsRow key={row.id} testId={`model-row-${row.id}`} title={row.name} description={description} action={action} />;
      })}
    </SettingsSection>
  );
}

export default function SettingAimodelPage() {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const ready = usePortsReady();
  const [query] = useSearchParams();
  const entry = query.get('entry') === 'task_blocked' ? 'task_blocked' : 'settings';
  useEffect(() => {
    if (ready) void ports.analytics?.logUsageEvent('model_download_page_view', { view_model_type: 'voice_model', entry_point: entry });
  }, [ready, ports, entry]);
  return (
    <SettingsPage title={t('settingAiModelsTitle')} description={t('settingAiModelsDesc')} page="setting-aimodel">
      {ready && ports.transcriptionSettings && ports.transcriptionCommandPort ? (
        <ModelList settings={ports.transcriptionSettings} />
      ) : (
        <SettingsSection>
          <SettingsRow title={t('settingModelsLoading')} />
        </SettingsSection>
      )}
    </SettingsPage>
  );
}
