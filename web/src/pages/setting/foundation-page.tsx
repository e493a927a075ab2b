// General: the interface language and the notification switch, the meeting
// recording reminder with its applications and permissions, and the
// crash-report switch.
import { DownOutlined } from '@ant-design/icons';
import { Button, Checkbox, Popover, Select } from 'antd';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import {
  installedMeetingApplications,
  meetingApplicationOptions,
  meetingPlatform,
  openMeetingPermissionSettings,
  requiredMeetingPermissions,
  selectionAfterChange,
  type MeetingApplicationId,
  type MeetingPlatform,
  type RequiredPermission,
} from '../../meeting-reminder';
import { selectIsCrashLoggerSwitch, selectLanguageType } from '../../preferences';
import { readMeetingMonitorSettings, writeMeetingMonitorSettings, type InterfaceLanguageSetting, type MeetingMonitorSettings } from '../../settings';
import { useTranscriptionSettings, type TranscriptionSettingsStore } from '../../transcription';
import { usePortsReady, useWindowPorts } from '../../wiring';
import { SettingsPage, SettingsRow, SettingsSection, SettingsSwitchRow, useSettingsToast } from './settings-parts';

const LANGUAGE_OPTIONS: ReadonlyArray<[InterfaceLanguageSetting, string]> = [
  ['follow_system', 'settingLanguageFollowSystem'],
  ['zh', 'settingLanguageChinese'],
  ['en', 'settingLanguageEnglish'],
  ['ja', 'settingLanguageJapanese'],
];

const PERMISSION_LABELS: Readonly<Record<string, string>> = {
  microphone: 'settingPermissionMicrophone',
  systemAudio: 'settingPermissionSystemAudio',
  assistiveAccess: 'settingPermissionAccessibility',
};

type Toast = ReturnType<typeof useSettingsToast>[0];

function NotificationsRow({ settings, toast }: { settings: TranscriptionSettingsStore; toast: Toast }) {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const { transcriptionCompleteNotificationEnabled: on } = useTranscriptionSettings(settings);
  const [busy, setBusy] = useState(false);
  const change = async (next: boolean) => {
    setBusy(true);
    try {
      if (!next) settings.update({ transcriptionCompleteNotificationEnabled: false });
      else {
        const granted = (await ports.notificationService?.requestPermission()) === true;
        settings.update({ transcriptionCompleteNotificationEnabled: granted });
        if (!granted) void toast.warning(t('settingNotificationsDenied'));
      }
    } catch {
      void toast.error(t('settingSaveFailed'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingsSwitchRow title={t('settingNotifications')} description={t('settingNotificationsDesc')} checked={on} loading={busy} onChange={change} testId="switch-notifications" />
  );
}

function useMeetingReminder(toast: Toast) {
  const { t } = useTranslation();
  const [settings, setSettings] = useState<MeetingMonitorSettings>(readMeetingMonitorSettings);
  const [installed, setInstalled] = useState<MeetingApplicationId[] | undefined>(undefined);
  const [platform, setPlatform] = useState<MeetingPlatform>('windows');
  const [permissions, setPermissions] = useState<RequiredPermission[]>([]);
  const [busy, setBusy] = useState(false);

  // True when every required permission is there.
  const audit = async (): Promise<boolean> => {
    const found = await requiredMeetingPermissions();
    setPermissions(found);
    return found.every((p) => p.satisfied);
  };
  useEffect(() => {
    let alive = true;
    void meetingPlatform().then((p) => alive && setPlatform(p));
    installedMeetingApplications().then(
      (ids) => alive && setInstalled(ids),
      () => alive && setInstalled([]),
    );
    if (readMeetingMonitorSettings().enabled) audit().catch(() => undefined);
    return () => {
      alive = false;
    };
  }, []);

  const store = (next: MeetingMonitorSettings) => {
    try {
      setSettings(writeMeetingMonitorSettings(next));
    } catch {
      void toast.error(t('settingSaveFailed'));
    }
  };
  const toggle = async (on: boolean) => {
    if (!on) return store({ ...settings, enabled: false });
    setBusy(true);
    try {
      if (!(await audit())) {
        store({ ...settings, enabled: false });
        void toast.warning(t('settingMeetingPermissionsFirst'));
      } else store({ ...settings, enabled: true });
    } catch {
      void toast.error(t('settingSaveFailed'));
    } finally {
      setBusy(false);
    }
  };
  const choose = (chosen: MeetingApplicationId[]) =>
    store({ ...settings, selectedApplicationIds: selectionAfterChange(settings.selectedApplicationIds, chosen, installed ?? []) });
  const openSettings = (kind: string) =>
    openMeetingPermissionSettings(kind).catch((e) => toast.error(e instanceof Error && e.message ? e.message : t('settingActionFailed')));
  const missing = permissions.some((p) => !p.satisfied);
  return { settings, installed, platform, permissions, missing, busy, toggle, choose, openSettings };
}

function AppsToMonitor({ reminder }: { reminder: ReturnType<typeof useMeetingReminder> }) {
  const { t, i18n } = useTranslation();
  const [open, setOpen] = useState(false);
  const { settings, installed, platform } = reminder;
  const options = useMemo(
    () => meetingApplicationOptions(i18n.language, platform).filter((o) => installed?.includes(o.value)),
    [i18n.language, platform, installed],
  );
  const selected = options.filter((o) => settings.selectedApplicationIds.includes(o.value));
  const status =
    installed === undefined ? t('settingAppsChecking') : options.length === 0 ? t('settingAppsNoneInstalled') : t('settingAppsNoneSelected');
  const countText = t('settingAppsCount', { count: selected.length });
  const names = selected.map((o) => o.label).join(i18n.language === 'en' ? ', ' : '、');
  const description = selected.length === 0 ? status : selected.length > 3 ? countText : names;
  const picker = (
    <Checkbox.Group
      data-testid="apps-to-monitor-options"
      style={{ display: 'flex', flexDirection: 'column', gap: 8, minWidth: 180 }}
      value={selected.map((o) => o.value)}
      options={options}
      onChange={(ids) => reminder.choose(ids as MeetingApplicationId[])}
    />
  );
  return (
    <SettingsRow
      title={t('settingAppsToMonitor')}
      description={<span data-testid="apps-to-monitor-description">{description}</span>}
      action={
        <Popover content={picker} trigger="click" open={open && options.length > 0} onOpenChange={setOpen} placement="bottomRight">
          <Button size="small" data-testid="apps-to-monitor" disabled={options.length === 0}>
            {selected.length > 0 ? countText : status} <DownOutlined />
          </Button>
        </Popover>
      }
    />
  );
}

export default function SettingFoundationPage() {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const ready = usePortsReady();
  const [toast, holder] = useSettingsToast();
  const languageType = useSelector(selectLanguageType);
  const crashOn = useSelector(selectIsCrashLoggerSwitch);
  const [crashBusy, setCrashBusy] = useState(false);
  const reminder = useMeetingReminder(toast);

  const chooseLanguage = async (value: InterfaceLanguageSetting) => {
    try {
      await ports.preferences!.chooseInterfaceLanguage(value);
    } catch {
      void toast.error(t('settingSaveFailed'));
    }
  };
  const changeCrash = async (on: boolean) => {
    setCrashBusy(true);
    const applied = await ports.crashReportSwitch!.change(on).catch(() => false);
    setCrashBusy(false);
    if (!applied) void toast.error(t('settingSaveFailed'));
  };

  return (
    <SettingsPage title={t('settingGeneralTitle')} page="setting-foundation">
      {holder}
      <SettingsSection data-section="interface">
        <SettingsRow
          title={t('settingInterfaceLanguage')}
          action={
            <Select
              size="small"
              data-testid="interface-language"
              style={{ width: 150 }}
              value={languageType}
              onChange={chooseLanguage}
              options={LANGUAGE_OPTIONS.map(([value, key]) => ({ value, label: t(key) }))}
            />
          }
        />
        {ready && ports.transcriptionSettings && <NotificationsRow settings={ports.transcriptionSettings} toast={toast} />}
      </SettingsSection>
      <SettingsSection data-section="meeting">
        <SettingsSwitchRow title={t('settingMeetingReminder')} description={t('settingMeetingReminderDesc')} checked={reminder.settings.enabled} loading={reminder.busy} onChange={reminder.toggle} testId="switch-meeting-reminder" />
        {reminder.settings.enabled && <AppsToMonitor reminder={reminder} />}
        {reminder.missing && (
          <>
            <SettingsRow title={t('settingMeetingPermissions')} />
            {reminder.permissions.map((p) => (
              <SettingsRow
                key={p.kind}
                title={t(PERMISSION_LABELS[p.kind] ?? p.kind)}
                action={
                  p.satisfied ? (
                    t('settingPermissionGranted')
                  ) : (
                    <Button size="small" onClick={() => reminder.openSettings(p.kind)}>
                      {t('settingPermissionOpenSettings')}
                    </Button>
                  )
                }
              />
            ))}
          </>
        )}
      </SettingsSection>
      <SettingsSection data-section="crash">
        <SettingsSwitchRow title={t('settingCrashReports')} description={t('settingCrashReportsDesc')} checked={crashOn} loading={crashBusy} onChange={changeCrash} testId="switch-crash-reports" />
      </SettingsSection>
    </SettingsPage>
  );
}
