// The account page's dialogs: proving the user's identity, then binding,
// unbinding or changing a sign-in method; each opening starts afresh.
import { GoogleOutlined, MailOutlined } from '@ant-design/icons';
import { Button, Modal } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { AccountCredential, AccountView, ApiResult, AuthCommandPort, EmailCodeCooldown } from '../../account';
import { EmailCodeForm } from '../sign-in/email-code-form';
import { GoogleMark } from '../sign-in/marks';

export type ManageMode = 'bind-email' | 'change-email' | 'bind-google' | 'unbind-google' | 'unbind-apple';

export interface ManageDialogProps {
  mode: ManageMode;
  view: AccountView;
  auth: AuthCommandPort;
  cooldown: EmailCodeCooldown | undefined;
  onDone(successText: string): void;
  onClose(): void;
  onError(error: unknown): void;
}

type Step = { kind: 'choose' } | { kind: 'email-code' } | { kind: 'verified'; credential: AccountCredential };

async function checked<T>(reply: Promise<ApiResult<T>>): Promise<T> {
  const r = await reply;
  if (!r.ok) throw r.error;
  return r.data;
}

export function ManageDialog({ mode, view, auth, cooldown, onDone, onClose, onError }: ManageDialogProps) {
  const { t } = useTranslation();
  const [step, setStep] = useState<Step>({ kind: 'choose' });
  const [running, setRunning] = useState<'email' | 'google' | 'action' | undefined>(undefined);
  const linkedEmail = view.identities.find((i) => i.provider === 'email');
  const linkedGoogle = view.identities.find((i) => i.provider === 'google');
  const autoRan = useRef(false);

  const run = async (what: 'email' | 'google' | 'action', work: () => Promise<void>) => {
    setRunning(what);
    try {
      await work();
    } catch (e) {
      onError(e);
    } finally {
      setRunning(undefined);
    }
  };
  const verify = async (credential: AccountCredential) => {
    await checked(auth.verifyPreview(credential));
    setStep({ kind: 'verified', credential });
  };
  const verifyWithGoogle = () => run('google', async () => verify(await checked(auth.acquireGoogleCredential())));

  const unbind = (credential: AccountCredential) =>
    run('action', async () => {
      await auth.unbindIdentity({ currentCredential: credential, providerToUnbind: mode === 'unbind-apple' ? 'apple' : 'google' });
      onDone(t('account.unbound'));
    });
  const bindGoogle = (credential: AccountCredential) =>
    run('action', async () => {
      const google = await checked(auth.acquireGoogleCredential());
      await auth.bindIdentity({ currentCredential: credential, newCredential: google });
      onDone(t('account.bound'));
    });
  useEffect(() => {
    if (step.kind !== 'verified' || autoRan.current) return;
    if (mode === 'unbind-google' || mode === 'unbind-apple') {
      autoRan.current = true;
      void unbind(step.credential);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [step]);

  let body;
  if (step.kind === 'choose') {
    body = (
      <>
        <div className="tv-manage-title">{t('identityVerify.title')}</div>
        <div className="tv-manage-text">{t('identityVerify.text')}</div>
        {!linkedEmail && !linkedGoogle ? (
          <div className="tv-manage-notice">{t('account.bindOnApple')}</div>
        ) : (
          <div className="tv-manage-methods">
            {linkedEmail && (
              <button
                type="button"
                className="tv-manage-method"
                data-testid="verify-by-email"
                disabled={running !== undefined}
                onClick={() => setStep({ kind: 'email-code' })}
              >
                <MailOutlined className="tv-manage-method-icon" />
                <span>
                  <span className="tv-manage-method-title">{t('identityVerify.byEmail')}</span>
                  <span className="tv-manage-method-desc">{t('identityVerify.byEmailDesc', { email: linkedEmail.displayEmail })}</span>
                </span>
              </button>
            )}
            {linkedGoogle && (
              <button type="button" className="tv-manage-method" data-testid="verify-by-google" disabled={running !== undefined} onClick={verifyWithGoogle}>
                <GoogleOutlined className="tv-manage-method-icon" />
                <span>
                  <span className="tv-manage-method-title">{t('identityVerify.byGoogle')}</span>
                  <span className="tv-manage-method-desc">{t('identityVerify.byGoogleDesc')}</span>
                </span>
              </button>
            )}
          </div>
        )}
      </>
    );
  } else if (step.kind === 'email-code') {
    body = (
      <>
        <div className="tv-manage-title">{t('identityVerify.enterCode')}</div>
        <div className="tv-manage-text">{t('identityVerify.codeSent', { email: linkedEmail?.displayEmail ?? '' })}</div>
        <EmailCodeForm
          scene="preview"
          fixedEmail={linkedEmail?.providerEmail ?? ''}
          autoSend
          cooldown={cooldown}
          sendCode={(email, scene) => auth.sendEmailCode({ email, scene }) as Promise<ApiResult<unknown>>}
          submitLabel={t('identityVerify.verify')}
          onSubmit={(email, emailCode) => verify({ provider: 'email', email, emailCode, scene: 'preview' })}
          onError={onError}
          testId="verify-code-form"
        />
      </>
    );
  } else if (mode === 'unbind-google' || mode === 'unbind-apple') {
    body = (
      <>
        <div className="tv-manage-title">{mode === 'unbind-apple' ? t('account.unlinkAppleTitle') : t('account.unlinkGoogleTitle')}</div>
        <Button type="primary" danger block size="large" loading={running === 'action'} onClick={() => unbind(step.credential)}>
          {t('account.unlink')}
        </Button>
      </>
    );
  } else if (mode === 'bind-google') {
    body = (
      <>
        <div className="tv-manage-title">{t('account.bindTitle')}</div>
        <div className="tv-manage-text">{t('account.verifyToContinue')}</div>
        <Button block size="large" loading={running === 'action'} onClick={() => bindGoogle(step.credential)} data-testid="bind-google">
          {running !== 'action' && <GoogleMark />} {t('login.google')}
        </Button>
      </>
    );
  } else {
    const change = mode === 'change-email';
    body = (
      <>
        <div className="tv-manage-title">{change ? t('account.changeEmailStep') : t('account.bindEmailTitle')}</div>
        <div className="tv-manage-text">{t('account.verifyToContinue')}</div>
        <EmailCodeForm
          scene="bind"
          cooldown={cooldown}
          sendCode={(email, scene) => auth.sendEmailCode({ email, scene }) as Promise<ApiResult<unknown>>}
          submitLabel={change ? t('account.change') : t('account.bindButton')}
          onSubmit={async (email, emailCode) => {
            const credential: AccountCredential = { provider: 'email', email, emailCode, scene: 'bind' };
            if (change) await auth.changeEmail({ currentCredential: step.credential, newEmailCredential: credential });
            else await auth.bindIdentity({ currentCredential: step.credential, newCredential: credential });
            onDone(change ? t('account.changed') : t('account.bound'));
          }}
          onError={onError}
          testId="bind-code-form"
        />
      </>
    );
  }
  return (
    <Modal open width={470} centered footer={null} maskClosable={false} onCancel={onClose} data-testid="manage-dialog">
      <div className="tv-manage" data-step={step.kind} data-mode={mode}>
        {body}
      </div>
    </Modal>
  );
}
