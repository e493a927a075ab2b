// About: the versions, the hidden server address dialog (a quick series of
// clicks on the version row), and the contact, share and feedback actions.
import { RightOutlined } from '@ant-design/icons';
import { Button, Input, Modal } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import { InvalidServerAddressError, type AboutService } from '../../about';
import { usePortsReady, useWindowPorts, type WindowState } from '../../wiring';
import { SettingsPage, SettingsRow, SettingsSection, useSettingsToast } from './settings-parts';

// Five clicks on the version row, each within this many ms of the one before.
const DIALOG_CLICKS = 5;
const DIALOG_CLICK_GAP_MS = 600;

type Toast = ReturnType<typeof useSettingsToast>[0];

const messageOf = (e: unknown): string | undefined => (e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : undefined);

function ServerAddressDialog({ about, open, onClose, toast }: { about: AboutService; open: boolean; onClose(): void; toast: Toast }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    if (open) setText(about.serverAddress());
  }, [open, about]);
  const save = async () => {
    setSaving(true);
    try {
      await about.saveServerAddress(text);
      void toast.success(t('settingServerSaved'));
      onClose();
    } catch (e) {
      void toast.error(e instanceof InvalidServerAddressError ? t('settingInvalidUrl') : t('settingSaveFailed'));
    } finally {
      setSaving(false);
    }
  };
  const restore = async () => {
    setSaving(true);
    try {
      await about.restoreServerAddress();
      setText(about.serverAddress());
      void toast.success(t('settingServerRestored'));
    } catch {
      void toast.error(t('settingSaveFailed'));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Modal
      open={open}
      title={t('settingServerAddressTitle')}
      maskClosable={false}
      keyboard={false}
      onCancel={onClose}
      destroyOnHidden
      footer={[
        <Button key="cancel" onClick={onClose} disabled={saving}>
          {t('settingCancel')}
        </Button>,
        <Button key="save" type="primary" loading={saving} onClick={save} data-testid="server-address-save">
          {t('settingSave')}
        </Button>,
      ]}
    >
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', margin: '8px 0' }}>
        <span>{t('settingServerAddress')}</span>
        <Button type="link" size="small" onClick={restore} disabled={saving} data-testid="server-address-restore">
          {t('settingRestoreDefault')}
        </Button>
      </div>
      <Input
        data-testid="server-address-input"
        value={text}
        placeholder={t('settingServerAddressPlaceholder')}
        onChange={(e) => setText(e.target.value)}
        onPressEnter={save}
      />
    </Modal>
  );
}

function AboutContent({ about }: { about: AboutService }) {
  const { t } = useTranslation();
  const [toast, holder] = useSettingsToast();
  const userId = useSelector((s: WindowState) => s.person.id);
  const [versions, setVersions] = useState({ app: '', system: '' });
  const [dialog, setDialog] = useState(false);
  const clicks = useRef<number[]>([]);
  useEffect(() => {
    let alive = true;
    void Promise.all([about.appVersion(), about.systemVersion()]).then(([app, system]) => alive && setVersions({ app, system }));
    return () => {
      alive = false;
    };
  }, [about]);

  const countClick = () => {
    const now = Date.now();
    const last = clicks.current[clicks.current.length - 1];
    clicks.current = last !== undefined && now - last <= DIALOG_CLICK_GAP_MS ? [...clicks.current, now] : [now];
    if (clicks.current.length >= DIALOG_CLICKS) {
      clicks.current = [];
      setDialog(true);
    }
  };
  const attempt = async (work: () => Promise<void>, success?: string) => {
    try {
      await work();
      if (success) void toast.success(success);
    } catch (e) {
      void toast.error(messageOf(e) ?? t('settingActionFailed'));
    }
  };
  const feedback = () =>
    attempt(() =>
      about.openFeedbackMail(t('settingFeedbackSubject', { productName: t('settingProductName') }), [
        [t('settingUserId'), userId],
        [t('settingAppVersion'), versions.app],
        [t('settingOsVersion'), versions.system],
      ]),
    );
  const share = async () => {
    try {
      await about.copyDownloadLink();
      void toast.success(t('settingLinkCopied'));
    } catch {
      void toast.error(t('settingCopyFailed'));
    }
  };
  return (
    <>
      {holder}
      <SettingsSection>
        <SettingsRow title={t('settingAppVersion')} value={versions.app} onClick={countClick} testId="about-app-version" />
        <SettingsRow title={t('settingSystemVersion')} value={versions.system} testId="about-system-version" />
      </SettingsSection>
      <SettingsSection>
        <SettingsRow title={t('settingContactUs')} suffix={<RightOutlined />} onClick={() => attempt(() => about.open(about.links.contactUrl))} />
        <SettingsRow title={t('settingShare')} suffix={<RightOutlined />} onClick={share} testId="about-share" />
        <SettingsRow title={t('settingFeedback')} suffix={<RightOutlined />} onClick={feedback} testId="about-feedback" />
      </SettingsSection>
      <ServerAddressDialog about={about} open={dialog} onClose={() => setDialog(false)} toast={toast} />
    </>
  );
}

export default function SettingAboutPage() {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const ready = usePortsReady();
  return (
    <SettingsPage title={t('settingAboutTitle')} page="setting-about">
      {ready && ports.about && <AboutContent about={ports.about} />}
    </SettingsPage>
  );
}
