// The e-mail code form of the sign-in dialog and the account dialogs: an
// address (absent when the code goes to the linked address), a code field
// with its "Send" button that counts the wait down, and the submit button.
import { Button, Input } from 'antd';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { isEmailAddress, type ApiResult, type EmailCodeCooldown, type EmailCodeScene } from '../../account';
import { useCooldown } from './use-cooldown';

export interface EmailCodeFormProps {
  scene: EmailCodeScene;
  // The linked address the code goes to; without it the form asks for one.
  fixedEmail?: string;
  // Sends the first code once when the form appears.
  autoSend?: boolean;
  cooldown: EmailCodeCooldown | undefined;
  sendCode(email: string, scene: EmailCodeScene): Promise<ApiResult<unknown>>;
  submitLabel: ReactNode;
  onSubmit(email: string, code: string): Promise<void>;
  // Shows a failure (the answer's or the exception's message).
  onError(error: unknown): void;
  // Tells the caller whether a send or submit runs.
  onBusyChange?(busy: boolean): void;
  disabled?: boolean;
  testId?: string;
}

export function EmailCodeForm(props: EmailCodeFormProps) {
  const { t } = useTranslation();
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [sending, setSending] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const address = (props.fixedEmail ?? email).trim();
  const { remainingSeconds, isInCooldown } = useCooldown(props.cooldown, props.scene, address);
  const addressOk = props.fixedEmail !== undefined || isEmailAddress(address);
  const autoSent = useRef(false);

  useEffect(() => props.onBusyChange?.(sending || submitting), [sending, submitting]); // eslint-disable-line react-hooks/exhaustive-deps

  const send = async () => {
    if (!addressOk) return props.onError(new Error(t('login.emailPlaceholder')));
    setSending(true);
    try {
      const reply = await props.sendCode(address, props.scene);
      if (reply.ok) props.cooldown?.started(props.scene, address);
      else props.onError(reply.error);
    } catch (e) {
      props.onError(e);
    } finally {
      setSending(false);
    }
  };
  useEffect(() => {
    if (!props.autoSend || autoSent.current) return;
    autoSent.current = true;
    void send();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.autoSend]);

  const submit = async () => {
    if (!addressOk) return props.onError(new Error(t('login.emailPlaceholder')));
    if (code.trim() === '') return props.onError(new Error(t('login.codePlaceholder')));
    setSubmitting(true);
    try {
      await props.onSubmit(address, code.trim());
    } catch (e) {
      props.onError(e);
    } finally {
      setSubmitting(false);
    }
  };

  const sendDisabled = !addressOk || isInCooldown || sending || submitting || !!props.disabled;
  return (
    <div className="tv-code-form" data-testid={props.testId}>
      {props.fixedEmail === undefined && (
        <Input
          size="large"
          data-testid="code-form-email"
          value={email}
          autoComplete="email"
          placeholder={t('login.emailPlaceholder')}
          onChange={(e) => setEmail(e.target.value)}
        />
      )}
      <Input
        size="large"
        data-testid="code-form-code"
        value={code}
        inputMode="numeric"
        autoComplete="one-time-code"
        placeholder={t('login.codePlaceholder')}
        onChange={(e) => setCode(e.target.value)}
        onPressEnter={() => !submitting && addressOk && code.trim() && void submit()}
        suffix={
          <Button type="link" size="small" data-testid="code-form-send" disabled={sendDisabled} loading={sending} onClick={send} style={{ padding: 0 }}>
            {isInCooldown ? t('login.seconds', { s: remainingSeconds }) : t('login.send')}
          </Button>
        }
      />
      <Button
        type="primary"
        size="large"
        block
        data-testid="code-form-submit"
        loading={submitting}
        disabled={!addressOk || code.trim() === '' || !!props.disabled}
        onClick={submit}
      >
        {props.submitLabel}
      </Button>
    </div>
  );
}
