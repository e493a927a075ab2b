// The template editor: a new template, or an existing one by its id; its
// name with the icon and colour picker, its output template in the
// markdown editor, save, cancel and delete.
import { ClockCircleOutlined } from '@ant-design/icons';
import { Button, Input, Modal, Popover, Spin } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import { useNavigate, useParams } from 'react-router';
import { MarkdownEditor } from '../../markdown';
import { ROUTE_SETTING_CALLWORD } from '../../navigation';
import {
  colorHex,
  localizedTemplateContent,
  localizedTemplateTitle,
  selectSummaryTemplateList,
  templateAppearance,
  TEMPLATE_COLORS,
  TEMPLATE_ICONS,
  type TemplateColor,
  type TemplateCommands,
} from '../../summary';
import { TemplateIcon } from '../../ui';
import { usePortsReady, useWindowPorts } from '../../wiring';
import { SettingsPage, SettingsRow, SettingsSection, useSettingsToast } from './settings-parts';
import './templates.css';

export const TEMPLATE_NAME_MAX = 280;
export const TEMPLATE_CONTENT_MAX = 5000;
// fixed-text: the time anchor is the same mark in every language.
const TIME_ANCHOR = '[00:00]';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The id of the route: nothing for a new template, NaN for one that is not a positive integer. */
function routeId(param: string | undefined): number | undefined {
  if (param === undefined) return undefined;
  return /^[1-9][0-9]*$/.test(param) ? Number(param) : NaN;
}

const COLORS = Object.keys(TEMPLATE_COLORS) as TemplateColor[];

function TemplateEditor({ commands }: { commands: TemplateCommands }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const { id: param } = useParams();
  const id = routeId(param);
  const [toast, holder] = useSettingsToast();
  const [name, setName] = useState('');
  const [content, setContent] = useState('');
  const [icon, setIcon] = useState('text.page.fill');
  const [color, setColor] = useState('blue');
  const [loading, setLoading] = useState(id !== undefined);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [picker, setPicker] = useState(false);
  const listLoading = useSelector(selectSummaryTemplateList).listStatus === 'loading';
  const toList = () => navigate(ROUTE_SETTING_CALLWORD);

  useEffect(() => {
    if (id === undefined) return;
    const missing = () => {
      void toast.warning(t('templateMissing'));
      navigate(ROUTE_SETTING_CALLWORD, { replace: true });
    };
    if (Number.isNaN(id)) return missing();
    let alive = true;
    setLoading(true);
    commands.getSummaryTemplateForEdit(id).then(
      (template) => {
        if (!alive) return;
        setLoading(false);
        if (!template) return missing();
        const look = templateAppearance(template);
        setName(localizedTemplateTitle(template, i18n.language).slice(0, TEMPLATE_NAME_MAX));
        setContent(localizedTemplateContent(template, i18n.language));
        setIcon(look.icon);
        setColor(look.color);
      },
      (e) => {
        if (!alive) return;
        setLoading(false);
        void toast.error(messageOf(e));
      },
    );
    return () => {
      alive = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, commands, i18n.language]);

  const save = async () => {
    const title = name.trim();
    const body = content.trim();
    if (title === '' || body === '') return void toast.warning(t('templateRequired'));
    setSaving(true);
    try {
      const input = { title, content: body, icon, color, effectiveInterfaceLanguage: i18n.language };
      if (id === undefined) await commands.createCustomSummaryTemplate(input);
      else await commands.updateSummaryTemplate(id, input);
      toList();
    } catch (e) {
      void toast.error(messageOf(e));
    } finally {
      setSaving(false);
    }
  };
  const remove = async () => {
    if (id === undefined || Number.isNaN(id)) return;
    setDeleting(true);
    try {
      await commands.softDeleteSummaryTemplate(id);
      setDeleting(false);
      toList();
    } catch (e) {
      setDeleting(false);
      void toast.error(messageOf(e));
    }
  };
  const [confirmDelete, setConfirmDelete] = useState(false);

  const pickerContent = (
    <div data-testid="template-picker">
      <div className="tv-template-picker-title">{t('templateSelectIcon')}</div>
      <div className="tv-template-icon-grid">
        {TEMPLATE_ICONS.map((key) => (
          <button
            key={key}
            type="button"
            data-icon={key}
            className={'tv-template-icon-cell' + (key === icon ? ' current' : '')}
            onClick={() => setIcon(key)}
          >
            <TemplateIcon icon={key} color={color} size={20} variant="plain" />
          </button>
        ))}
      </div>
      <div className="tv-template-picker-title">{t('templateSelectColor')}</div>
      <div className="tv-template-colors">
        {COLORS.map((c) => (
          <button
            key={c}
            type="button"
            data-color={c}
            aria-label={c}
            className={'tv-template-swatch' + (c === color ? ' current' : '')}
            style={{ background: colorHex(c) }}
            onClick={() => setColor(c)}
          />
        ))}
      </div>
      <div style={{ textAlign: 'right', marginTop: 12 }}>
        <Button type="primary" size="small" onClick={() => setPicker(false)}>
          {t('templateDone')}
        </Button>
      </div>
    </div>
  );

  return (
    <SettingsPage
      title={id === undefined ? t('templateAdd') : t('templateEdit')}
      back={{ label: t('templateListTitle'), onClick: toList }}
      page="setting-callword-templet"
    >
      {holder}
      <Spin spinning={loading || saving || listLoading} style={{ background: 'rgba(255,255,255,0.6)' }}>
        <SettingsSection>
          <SettingsRow
            title={
              <span className="tv-template-name">
                <Popover content={pickerContent} trigger="click" open={picker} onOpenChange={setPicker} placement="bottomLeft">
                  <button type="button" className="tv-template-icon-button" data-testid="template-icon-button" aria-label={t('templateSelectIcon')}>
                    <TemplateIcon icon={icon} color={color} size={26} />
                  </button>
                </Popover>
                <Input
                  data-testid="template-name"
                  value={name}
                  maxLength={TEMPLATE_NAME_MAX}
                  placeholder={t('templateNamePlaceholder')}
                  onChange={(e) => setName(e.target.value)}
                />
              </span>
            }
          />
        </SettingsSection>
        <div className="tv-template-editor-head" style={{ marginTop: 16 }}>
          <span style={{ fontWeight: 500 }}>{t('templateContent')}</span>
          <span className="tv-template-editor-note">{t('templateContentLimit')}</span>
        </div>
        <div style={{ marginTop: 8 }} data-testid="template-content">
          <MarkdownEditor
            value={content}
            onChange={setContent}
            maxLength={TEMPLATE_CONTENT_MAX}
            toolbarActionsPlacement="start"
            toolbarActions={[
              {
                key: 'timeAnchor',
                title: t('templateInsertTimeAnchor'),
                icon: <ClockCircleOutlined />,
                onSelect: (_editor, helpers) => helpers.insertText(TIME_ANCHOR),
              },
            ]}
          />
        </div>
        <div className="tv-template-actions" style={{ marginTop: 16 }}>
          {id !== undefined && (
            <Button danger onClick={() => setConfirmDelete(true)} data-testid="template-delete" style={{ marginRight: 'auto' }}>
              {t('templateDelete')}
            </Button>
          )}
          <Button onClick={toList}>{t('settingCancel')}</Button>
          <Button type="primary" onClick={save} loading={saving} data-testid="template-save">
            {t('settingSave')}
          </Button>
        </div>
      </Spin>
      <Modal
        open={confirmDelete}
        title={t('templateDeleteTitle')}
        centered
        onCancel={() => setConfirmDelete(false)}
        footer={[
          <Button key="cancel" onClick={() => setConfirmDelete(false)}>
            {t('settingCancel')}
          </Button>,
          <Button key="ok" type="primary" danger loading={deleting} onClick={remove} data-testid="template-delete-confirm">
            {t('templateDeleteTitle')}
          </Button>,
        ]}
      >
        {t('templateDeleteText')}
      </Modal>
    </SettingsPage>
  );
}

export default function SettingCallwordTempletPage() {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const ready = usePortsReady();
  if (!ready || !ports.summaryCommandPort)
    return (
      <SettingsPage title={t('templateEdit')} page="setting-callword-templet">
        <Spin />
      </SettingsPage>
    );
  return <TemplateEditor commands={ports.summaryCommandPort} />;
}
