// My Account: the signed-in user (rename, copy the id), the sign-in
// methods with their verification dialogs, log out and account deletion.
// Shown only while signed in; otherwise it leaves for the general page.
import { CopyOutlined, EditOutlined, RightOutlined } from '@ant-design/icons';
import { Button, Input, Modal, Spin, type InputRef } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import { useNavigate } from 'react-router';
import { accountViewOf, isApiResponseError, type AccountIdentityView, type AccountView, type AuthCommandPort } from '../../account';
import { ROUTE_SETTING_FOUNDATION } from '../../navigation';
import { anySummaryRunning } from '../../summary';
import { anyTranscriptionRunning } from '../../transcription';
import { usePortsReady, useWindowPorts, type WindowState } from '../../wiring';
import { ManageDialog, type ManageMode } from './account-dialogs';
import './account.css';
import { SettingsPage, SettingsRow, SettingsSection, useSettingsToast } from './settings-parts';

type Confirm = { mode: ManageMode; title: string; text: string; box: string; button: string };

const messageOf = (e: unknown): string | undefined =>
  e && typeof e === 'object' && 'message' in e && typeof (e as { message: unknown }).message === 'string' && (e as { message: string }).message
    ? (e as { message: string }).message
    : typeof e === 'string' && e
      ? e
      : undefined;

const displayTypeOf = (e: unknown): string | undefined =>
  isApiResponseError(e) ? e.displayType : e && typeof e === 'object' && 'displayType' in e ? String((e as { displayType: unknown }).displayType) : undefined;

function AccountContent({ view, auth }: { view: AccountView; auth: AuthCommandPort }) {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const [toast, holder] = useSettingsToast();
  const [modal, modalHolder] = Modal.useModal();
  const storedName = useSelector((s: WindowState) => s.auth.userName);
  const [renamed, setRenamed] = useState<string | undefined>(undefined);
  const [renaming, setRenaming] = useState<{ text: string; busy: boolean } | undefined>(undefined);
  const [confirm, setConfirm] = useState<Confirm | undefined>(undefined);
  const [manage, setManage] = useState<{ mode: ManageMode; opening: number } | undefined>(undefined);
  const [leaving, setLeaving] = useState<{ kind: 'logout' | 'delete'; busy: boolean; running: boolean } | undefined>(undefined);
  const renameInput = useRef<InputRef>(null);

  const showError = (e: unknown, fallback?: string) => {
    const text = messageOf(e) ?? fallback ?? t('settingActionFailed');
    if (displayTypeOf(e) === 'dialog') void modal.error({ content: text, okText: t('account.gotIt'), centered: true });
    else void toast.error(text);
  };

  const name = renamed ?? (storedName?.trim() || view.userTitle);
  const linkedCount = view.identities.length;
  const identity = (p: AccountIdentityView['provider']) => view.identities.find((i) => i.provider === p);
  const openManage = (mode: ManageMode) => setManage((m) => ({ mode, opening: (m?.opening ?? 0) + 1 }));

  const copyUid = async () => {
    try {
      await navigator.clipboard.writeText(view.uidText);
      void toast.success(t('account.uidCopied'));
    } catch (e) {
      void toast.error(messageOf(e) ?? t('account.uidCopyFailed'));
    }
  };
  const rename = async () => {
    if (!renaming || renaming.busy) return;
    setRenaming({ ...renaming, busy: true });
    try {
      const reply = await auth.changeUserName({ userName: renaming.text });
      setRenamed(reply.userName);
      void toast.success(t('account.renamed'));
      setRenaming(undefined);
    } catch (e) {
      void toast.error(messageOf(e) ?? t('account.renameFailed'));
      setRenaming((r) => r && { ...r, busy: false });
    }
  };
  useEffect(() => {
    if (renaming && !renaming.busy) renameInput.current?.focus();
  }, [renaming?.busy, renaming === undefined]); // eslint-disable-line react-hooks/exhaustive-deps

  const confirmFor = (mode: 'change-email' | 'unbind-google' | 'unbind-apple'): Confirm => {
    const i = identity(mode === 'change-email' ? 'email' : mode === 'unbind-google' ? 'google' : 'apple');
    const box = i?.providerEmail ? i.displayEmail : t('account.linked');
    if (mode === 'change-email') return { mode, title: t('account.changeEmailTitle'), text: t('account.currentEmail'), box, button: t('account.change') };
    if (mode === 'unbind-google') return { mode, title: t('account.unlinkGoogleTitle'), text: t('account.currentGoogle'), box, button: t('account.unlink') };
    return { mode, title: t('account.unlinkAppleTitle'), text: t('account.currentApple'), box, button: t('account.unlink') };
  };
  const clickMethod = (provider: AccountIdentityView['provider']) => {
    const linked = identity(provider);
    if (provider === 'email') return linked ? setConfirm(confirmFor('change-email')) : openManage('bind-email');
    if (!linked) return provider === 'apple' ? void toast.info(t('account.bindOnApple')) : openManage('bind-google');
    if (linkedCount <= 1) return void toast.warning(t('account.oneMethod'));
    setConfirm(confirmFor(provider === 'google' ? 'unbind-google' : 'unbind-apple'));
  };

  // A transcription or a summary still under way would be lost; snapshots
  // that cannot be read give the plain confirmation.
  const askLogout = async () => {
    let running = false;
    try {
      const [transcription, summary] = await Promise.all([
        ports.transcriptionCommandPort?.getTranscriptionSnapshot(),
        ports.summaryCommandPort?.getSummarySnapshot(),
      ]);
      running =
        (transcription !== undefined && anyTranscriptionRunning(transcription.taskByFileId)) ||
        (summary !== undefined && anySummaryRunning(summary.taskByFileId));
    } catch {
      running = false;
    }
    setLeaving({ kind: 'logout', busy: false, running });
  };
  const leave = async () => {
    if (!leaving || leaving.busy) return;
    setLeaving({ ...leaving, busy: true });
    try {
      if (leaving.kind === 'logout') await auth.logout();
      else {
        await auth.deleteAccount();
        void toast.success(t('account.deleted'));
      }
      setLeaving(undefined);
    } catch (e) {
      showError(e);
      setLeaving((l) => l && { ...l, busy: false });
    }
  };

  const methodValue = (provider: AccountIdentityView['provider']) => {
    const i = identity(provider);
    if (!i) return t('account.notLinked');
    return provider === 'email' && i.providerEmail ? i.displayEmail : t('account.linked');
  };
  return (
    <>
      {holder}
      {modalHolder}
      <SettingsSection data-section="profile">
        <div className="tv-account-head">
          <span className="tv-account-wave" aria-hidden="true">
            {'\u{1F44B}'}
          </span>
          <div className="tv-account-who">
            <div className="tv-account-name">
              <span data-testid="account-name">{name}</span>
              <Button
                type="text"
                size="small"
                icon={<EditOutlined />}
                aria-label={t('account.rename')}
                title={t('account.rename')}
                data-testid="account-rename"
                onClick={() => setRenaming({ text: name, busy: false })}
              />
            </div>
            <div className="tv-account-uid">
              {t('account.uidLabel')}
              <span data-testid="account-uid">{view.uidText}</span>
              <Button type="text" size="small" icon={<CopyOutlined />} aria-label={t('account.copyUid')} title={t('account.copyUid')} onClick={copyUid} />
            </div>
          </div>
        </div>
      </SettingsSection>
      <SettingsSection title={t('account.signInMethods')} data-section="methods">
        {(['email', 'google', 'apple'] as const).map((p) => (
          <SettingsRow
            key={p}
            testId={`account-method-${p}`}
            title={t(p === 'email' ? 'account.email' : p === 'google' ? 'account.google' : 'account.apple')}
            value={methodValue(p)}
            suffix={<RightOutlined />}
            onClick={() => clickMethod(p)}
          />
        ))}
      </SettingsSection>
      <SettingsSection data-section="actions">
        <SettingsRow title={t('account.logout')} onClick={askLogout} testId="account-logout" suffix={<RightOutlined />} />
        <SettingsRow
          title={<span style={{ color: '#E5484D' }}>{t('account.delete')}</span>}
          onClick={() => setLeaving({ kind: 'delete', busy: false, running: false })}
          testId="account-delete"
          suffix={<RightOutlined />}
        />
      </SettingsSection>

      <Modal
        open={!!renaming}
        title={t('account.rename')}
        width={320}
        centered
        onCancel={() => setRenaming(undefined)}
        destroyOnHidden
        footer={[
          <Button key="cancel" onClick={() => setRenaming(undefined)}>
            {t('settingCancel')}
          </Button>,
          <Button key="ok" type="primary" loading={renaming?.busy} onClick={rename} data-testid="rename-ok">
            {t('account.renameOk')}
          </Button>,
        ]}
      >
        <Input
          ref={renameInput}
          data-testid="rename-input"
          value={renaming?.text ?? ''}
          onChange={(e) => setRenaming((r) => r && { ...r, text: e.target.value })}
          onPressEnter={rename}
        />
      </Modal>

      <Modal
        open={!!confirm}
        title={confirm?.title}
        width={400}
        centered
        onCancel={() => setConfirm(undefined)}
        footer={[
          <Button key="cancel" onClick={() => setConfirm(undefined)}>
            {t('settingCancel')}
          </Button>,
          <Button
            key="ok"
            type="primary"
            danger={confirm?.mode !== 'change-email'}
            data-testid="account-confirm-ok"
            onClick={() => {
              const mode = confirm!.mode;
              setConfirm(undefined);
              openManage(mode);
            }}
          >
            {confirm?.button}
          </Button>,
        ]}
      >
        <div className="tv-manage-text">{confirm?.text}</div>
        <div className="tv-account-box">{confirm?.box}</div>
      </Modal>

      <Modal
        open={!!leaving}
        title={
          leaving?.kind === 'delete' ? t('account.delete') : leaving?.running ? t('account.logoutBusyTitle') : t('account.logoutTitle')
        }
        width={420}
        centered
        onCancel={() => setLeaving(undefined)}
        data-testid="account-leave-dialog"
        footer={[
          <Button key="cancel" onClick={() => setLeaving(undefined)} disabled={leaving?.busy}>
            {t('settingCancel')}
          </Button>,
          <Button key="ok" type="primary" danger loading={leaving?.busy} onClick={leave} data-testid="account-leave-ok">
            {leaving?.kind === 'delete' ? t('account.delete') : t('account.logout')}
          </Button>,
        ]}
      >
        <div className="tv-manage-text" data-testid="account-leave-text">
          {leaving?.kind === 'delete' ? t('account.deleteConfirm') : leaving?.running ? t('account.logoutBusyText') : t('account.logoutText')}
        </div>
      </Modal>

      {manage && (
        <ManageDialog
          key={manage.opening}
          mode={manage.mode}
          view={view}
          auth={auth}
          cooldown={ports.emailCodeCooldown}
          onDone={(text) => {
            setManage(undefined);
            void toast.success(text);
          }}
          onClose={() => setManage(undefined)}
          onError={(e) => showError(e)}
        />
      )}
    </>
  );
}

export default function SettingAccountPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const ports = useWindowPorts();
  const ready = usePortsReady();
  const auth = useSelector((s: WindowState) => s.auth);
  const signedIn = auth.status === 'authenticated';
  // Before the window's first session load the store says "guest": main-page tells.
  const [gone, setGone] = useState(false);
  useEffect(() => {
    if (signedIn || !ready || !ports.authCommands) return;
    let alive = true;
    ports.authCommands.getSessionView().then(
      (session) => alive && !session && setGone(true),
      () => alive && setGone(true),
    );
    return () => {
      alive = false;
    };
  }, [signedIn, ready, ports]);
  useEffect(() => {
    if (gone) navigate(ROUTE_SETTING_FOUNDATION, { replace: true });
  }, [gone, navigate]);
  if (gone && !signedIn) return null;
  return (
    <SettingsPage title={t('account.title')} page="setting-account">
      {signedIn && ports.authCommands ? <AccountContent view={accountViewOf(auth)} auth={ports.authCommands} /> : <Spin />}
    </SettingsPage>
  );
}
