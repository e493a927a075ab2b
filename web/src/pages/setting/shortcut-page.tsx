// Shortcuts: the one global recording shortcut, captured from the keyboard.
// While capturing, every key event is swallowed so that nothing else in the
// window reacts to it.
import { CloseOutlined } from '@ant-design/icons';
import { Button } from 'antd';
import { useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import {
  bindRecordingShortcut,
  captureKeyDown,
  captureKeyUp,
  platformOfUserAgent,
  storedRecordingShortcut,
  unbindRecordingShortcut,
  type CaptureStep,
} from '../../recording-shortcut';
import { SettingsPage, SettingsRow, SettingsSection, useSettingsToast } from './settings-parts';

const platform = platformOfUserAgent(typeof navigator === 'undefined' ? '' : navigator.userAgent);

export default function SettingShortcutPage() {
  const { t } = useTranslation();
  const [toast, holder] = useSettingsToast();
  const [shortcut, setShortcut] = useState(storedRecordingShortcut);
  const [capturing, setCapturing] = useState(false);
  const [busy, setBusy] = useState(false);
  const area = useRef<HTMLButtonElement>(null);

  const start = () => {
    if (busy) return;
    setCapturing(true);
    area.current?.focus();
  };
  const act = async (step: CaptureStep) => {
    switch (step.kind) {
      case 'stop':
        return setCapturing(false);
      case 'reserved':
        setCapturing(false);
        return void toast.warning(t('settingShortcutReserved'));
      case 'needsModifier':
        return void toast.warning(t('settingShortcutNeedsModifier'));
      case 'register': {
        setCapturing(false);
        setBusy(true);
        const ok = await bindRecordingShortcut(step.binding);
        setBusy(false);
        if (!ok) return void toast.error(t('settingShortcutFailed'));
        setShortcut(storedRecordingShortcut());
        return void toast.success(t('settingShortcutSet'));
      }
    }
  };
  const onKey = (e: KeyboardEvent<HTMLElement>, down: boolean) => {
    if (!capturing) return;
    e.preventDefault();
    e.stopPropagation();
    void act((down ? captureKeyDown : captureKeyUp)(e.nativeEvent, platform));
  };
  const clear = async () => {
    setBusy(true);
    const ok = await unbindRecordingShortcut();
    setBusy(false);
    if (!ok) return void toast.error(t('settingShortcutFailed'));
    setShortcut(storedRecordingShortcut());
  };

  const label = capturing ? t('settingPressShortcut') : (shortcut?.label ?? t('settingSetShortcut'));
  return (
    <SettingsPage title={t('settingShortcutsTitle')} page="setting-shortcut">
      {holder}
      <SettingsSection>
        <SettingsRow
          title={t('settingStartRecording')}
          description={t('settingStartRecordingDesc')}
          action={
            <>
              <Button
                ref={area}
                size="small"
                data-testid="shortcut-capture"
                data-capturing={capturing ? 'true' : 'false'}
                loading={busy}
                type={capturing ? 'primary' : 'default'}
                ghost={capturing}
                style={{ minWidth: 120, fontFamily: 'inherit' }}
                onClick={start}
                onKeyDown={(e) => onKey(e, true)}
                onKeyUp={(e) => onKey(e, false)}
                onBlur={() => setCapturing(false)}
              >
                {label}
              </Button>
              {shortcut && !capturing && (
                <Button
                  size="small"
                  type="text"
                  data-testid="shortcut-clear"
                  aria-label={t('settingShortcutClear')}
                  title={t('settingShortcutClear')}
                  icon={<CloseOutlined />}
                  disabled={busy}
                  onClick={clear}
                />
              )}
            </>
          }
        />
      </SettingsSection>
    </SettingsPage>
  );
}
