// The parts every settings page is built of: the page with its title row,
// the tinted section, the row, the small switch and button, and the
// window's toasts.
import { LeftOutlined } from '@ant-design/icons';
import { Button, message, Switch, type ButtonProps } from 'antd';
import type { MessageInstance } from 'antd/es/message/interface';
import { createContext, useContext, type KeyboardEvent, type ReactNode } from 'react';
import { useSearchParams } from 'react-router';
import './settings.css';

const ToastContext = createContext<MessageInstance | undefined>(undefined);

/** The settings window's toasts, held by its frame: a warning stays in
 *  sight when the page that raised it leaves at once. */
export function SettingsToastProvider({ children }: { children: ReactNode }) {
  const [toast, holder] = message.useMessage();
  return (
    <ToastContext.Provider value={toast}>
      {holder}
      {children}
    </ToastContext.Provider>
  );
}

/** The window's toasts, with nothing to render; outside a frame, a page's
 *  own with the holder it renders. */
export function useSettingsToast(): [MessageInstance, ReactNode] {
  const shared = useContext(ToastContext);
  const [own, holder] = message.useMessage();
  return shared ? [shared, null] : [own, holder];
}

export interface SettingsPageProps {
  title: ReactNode;
  // A back arrow with its label above the title.
  back?: { label: ReactNode; onClick(): void };
  actions?: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  page?: string;
}

export function SettingsPage({ title, back, actions, description, children, page }: SettingsPageProps) {
  const [query] = useSearchParams();
  return (
    <section className="tv-settings-page" data-page={page} data-focus={query.get('focus') ?? ''}>
      {back && (
        <button type="button" className="tv-settings-page-back" onClick={back.onClick} data-testid="settings-back">
          <LeftOutlined />
          {back.label}
        </button>
      )}
      <div className="tv-settings-page-head">
        <h1 className="tv-settings-page-title">{title}</h1>
        {actions}
      </div>
      {description && <div className="tv-settings-page-desc">{description}</div>}
      <div className="tv-settings-page-body">{children}</div>
    </section>
  );
}

export function SettingsSection({ title, children, ...rest }: { title?: ReactNode; children: ReactNode } & Record<`data-${string}`, string>) {
  return (
    <div {...rest}>
      {title && <div className="tv-settings-section-title">{title}</div>}
      <div className="tv-settings-section">{children}</div>
    </div>
  );
}

export interface SettingsRowProps {
  title: ReactNode;
  description?: ReactNode;
  prefix?: ReactNode;
  value?: ReactNode;
  action?: ReactNode;
  suffix?: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  testId?: string;
}

export function SettingsRow({ title, description, prefix, value, action, suffix, onClick, disabled, testId }: SettingsRowProps) {
  const clickable = !!onClick && !disabled;
  const onKeyDown = (e: KeyboardEvent) => {
    if (!clickable || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    onClick!();
  };
  const className = ['tv-settings-row', clickable && 'clickable', disabled && 'disabled'].filter(Boolean).join(' ');
  return (
    <div
      className={className}
      data-testid={testId}
      role={clickable ? 'button' : undefined}
      tabIndex={clickable ? 0 : undefined}
      aria-disabled={disabled || undefined}
      onClick={clickable ? onClick : undefined}
      onKeyDown={onKeyDown}
    >
      {prefix && <span className="tv-settings-row-prefix">{prefix}</span>}
      <div className="tv-settings-row-text">
        <div className="tv-settings-row-title">{title}</div>
        {description && <div className="tv-settings-row-desc">{description}</div>}
      </div>
      {value !== undefined && value !== '' && (
        <span className="tv-settings-row-value" title={typeof value === 'string' ? value : undefined}>
          {value}
        </span>
      )}
      {action && <span className="tv-settings-row-action">{action}</span>}
      {suffix && <span className="tv-settings-row-suffix">{suffix}</span>}
    </div>
  );
}

export function SettingsSwitch(props: { checked: boolean; loading?: boolean; disabled?: boolean; onChange(checked: boolean): void; label?: string; testId?: string }) {
  return (
    <Switch
      size="small"
      checked={props.checked}
      loading={props.loading}
      disabled={props.disabled}
      onChange={(v) => props.onChange(v)}
      aria-label={props.label}
      data-testid={props.testId}
    />
  );
}

export type SettingsButtonVariant = 'primary' | 'link' | 'ghost' | 'default';

export function SettingsActionButton({
  variant = 'default',
  danger,
  loading,
  disabled,
  onClick,
  children,
  testId,
  title,
}: {
  variant?: SettingsButtonVariant;
  danger?: boolean;
  loading?: boolean;
  disabled?: boolean;
  onClick?: () => void;
  children: ReactNode;
  testId?: string;
  title?: string;
}) {
  const kind: Partial<ButtonProps> =
    variant === 'ghost' ? { type: 'default', ghost: true } : variant === 'link' ? { type: 'link' } : variant === 'primary' ? { type: 'primary' } : { type: 'default' };
  return (
    <Button size="small" {...kind} danger={danger} loading={loading} disabled={disabled} onClick={onClick} data-testid={testId} title={title}>
      {children}
    </Button>
  );
}

/** A row whose action is a switch labelled by the row's title. */
export function SettingsSwitchRow(props: {
  title: string;
  description?: ReactNode;
  checked: boolean;
  loading?: boolean;
  onChange(checked: boolean): void;
  testId?: string;
}) {
  return (
    <SettingsRow
      title={props.title}
      description={props.description}
      action={<SettingsSwitch checked={props.checked} loading={props.loading} onChange={props.onChange} label={props.title} testId={props.testId} />}
    />
  );
}
