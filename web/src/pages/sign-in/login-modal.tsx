// The window's sign-in dialog: Google or an e-mail code. It opens and
// closes on the login modal controller's requests; its own close button
// and the mask drop what the opener left to continue.
import { LeftOutlined } from '@ant-design/icons';
import { Button, Divider, message, Modal } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { AccountCredential, ApiResult, AuthCommandPort, LoginModalController } from '../../account';
import { usePortsReady, useWindowPorts } from '../../wiring';
import { EmailCodeForm } from './email-code-form';
import { GoogleMark, SignInIllustration } from './marks';
import './sign-in.css';

type Step = 'method' | 'email';

const messageOf = (e: unknown): string =>
  e && typeof e === 'object' && 'message' in e && typeof (e as { message: unknown }).message === 'string'
    ? (e as { message: string }).message
    : typeof e === 'string'
      ? e
      : String(e);

function LoginDialog({ modal, auth }: { modal: LoginModalController; auth: AuthCommandPort }) {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const [toast, holder] = message.useMessage();
  const [open, setOpen] = useState(false);
  const [step, setStep] = useState<Step>('method');
  const [opening, setOpening] = useState(0);
  const [google, setGoogle] = useState(false);
  const [formBusy, setFormBusy] = useState(false);
  useEffect(
    () =>
      modal.follow({
        opened: () => {
          setStep('method');
          setOpening((n) => n + 1);
          setOpen(true);
        },
        closed: () => setOpen(false),
      }),
    [modal],
  );
  const fail = (e: unknown) => void toast.error(messageOf(e));

  const finish = async (credential: AccountCredential) => {
    const reply = await auth.signIn(credential);
    if (!reply.ok) throw reply.error;
    modal.signedIn();
  };
  const withGoogle = async () => {
    setGoogle(true);
    try {
      const credential = await auth.acquireGoogleCredential();
      if (!credential.ok) throw credential.error;
      await finish(credential.data);
    } catch (e) {
      fail(e);
    } finally {
      setGoogle(false);
    }
  };
  const openLink = (url: string | undefined) => {
    if (!ports.about || !url) return;
    ports.about.open(url).catch(fail);
  };
  const links = ports.about?.links;

  return (
    <Modal
      open={open}
      width={470}
      centered
      zIndex={2000}
      footer={null}
      destroyOnHidden
      onCancel={() => modal.dismiss()}
      afterClose={() => setStep('method')}
      data-testid="login-modal"
    >
      {holder}
      <div className="tv-login" key={opening} data-testid={`login-step-${step}`}>
        {step === 'method' ? (
          <>
            <SignInIllustration />
            <div className="tv-login-title">{t('login.title')}</div>
            <div className="tv-login-buttons">
              <Button size="large" onClick={withGoogle} loading={google} disabled={google} data-testid="login-google">
                {!google && <GoogleMark />}
                {t('login.google')}
              </Button>
              <Button size="large" type="primary" onClick={() => setStep('email')} data-testid="login-email">
                {t('login.email')}
              </Button>
            </div>
            <div className="tv-login-terms">
              {t('login.agreePrefix')}
              <a onClick={() => openLink(links?.termsUrl)}>{t('login.terms')}</a>
              <br />
              {t('login.agreeMiddle')}
              <a onClick={() => openLink(links?.privacyUrl)}>{t('login.privacy')}</a>
            </div>
          </>
        ) : (
          <>
            <button type="button" className="tv-login-back" aria-label={t('login.back')} onClick={() => setStep('method')}>
              <LeftOutlined />
            </button>
            <div className="tv-login-title">{t('login.emailTitle')}</div>
            <div className="tv-login-note">{t('login.emailNote')}</div>
            <EmailCodeForm
              scene="sign_in"
              cooldown={ports.emailCodeCooldown}
              sendCode={(email, scene) => auth.sendEmailCode({ email, scene }) as Promise<ApiResult<unknown>>}
              submitLabel={t('login.signIn')}
              onSubmit={(email, emailCode) => finish({ provider: 'email', email, emailCode, scene: 'sign_in' })}
              onError={fail}
              onBusyChange={setFormBusy}
              disabled={google}
              testId="login-code-form"
            />
            <Divider plain className="tv-login-divider">
              {t('login.or')}
            </Divider>
            <Button
              className="tv-login-round-google"
              aria-label={t('login.google')}
              onClick={withGoogle}
              loading={google}
              disabled={google || formBusy}
              data-testid="login-google-round"
            >
              {!google && <GoogleMark size={20} />}
            </Button>
          </>
        )}
      </div>
    </Modal>
  );
}

/** Mounted once in every window's router; the dialog is there once the
 *  window's account ports are. */
export function LoginModalHost() {
  const ports = useWindowPorts();
  const ready = usePortsReady();
  return ready && ports.loginModal && ports.authCommands ? <LoginDialog modal={ports.loginModal} auth={ports.authCommands} /> : null;
}
