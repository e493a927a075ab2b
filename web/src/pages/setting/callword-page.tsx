// Template Settings: the summary templates in their order, dragged by their
// handles to reorder, each opening its editor; a new one; the built-ins
// restored.
import { HolderOutlined, PlusOutlined, RightOutlined } from '@ant-design/icons';
import { Button, Modal, Spin, Tag } from 'antd';
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useSelector } from 'react-redux';
import { useNavigate } from 'react-router';
import { ListReorder } from '../../list-reorder';
import { ROUTE_SETTING_CALLWORD_TEMPLET } from '../../navigation';
import {
  localizedTemplateTitle,
  selectSummaryTemplateList,
  templateAppearance,
  useSummarySettings,
  type SummarySettingsStore,
  type SummaryTemplate,
  type SummaryTemplateLoader,
  type TemplateCommands,
} from '../../summary';
import { TemplateIcon } from '../../ui';
import { usePortsReady, useWindowPorts } from '../../wiring';
import { SettingsActionButton, SettingsPage, SettingsRow, SettingsSection, useSettingsToast } from './settings-parts';
import './templates.css';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const isPositiveInteger = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v > 0;
const idsOf = (templates: readonly SummaryTemplate[]) => templates.map((x) => x.id);

interface TemplateListPorts {
  commands: TemplateCommands;
  settings: SummarySettingsStore;
  loader: SummaryTemplateLoader;
}

function TemplateList({ commands, settings, loader }: TemplateListPorts) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const [toast, holder] = useSettingsToast();
  const [modal, modalHolder] = Modal.useModal();
  const { defaultTemplateId: defaultId } = useSummarySettings(settings);
  const list = useSelector(selectSummaryTemplateList);
  const stored = list.templates;
  const [order, setOrder] = useState<number[]>(() => idsOf(stored));
  const [drag, setDrag] = useState<{ id: number; x: number; y: number; dx: number; dy: number; width: number } | undefined>(undefined);
  const rows = useRef(new Map<number, HTMLDivElement>());

  // The window's projection is kept current by the template events; it is
  // loaded here only when nothing loaded it yet.
  useEffect(() => {
    if (list.listStatus === 'idle') void loader.loadTemplates();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const byId = useMemo(() => new Map(stored.map((x) => [x.id, x])), [stored]);
  // One reorder per page, so that its sends stay one at a time; its hooks see the latest state.
  const latest = useRef({ stored, toast });
  latest.current = { stored, toast };
  const reorder = useMemo(
    () =>
      new ListReorder<number, { defaultTemplateId: number | null }>({
        send: (ids) => commands.reorderSummaryTemplates(ids),
        sent: (r) => {
          settings.update({ defaultTemplateId: r.defaultTemplateId });
          void loader.loadTemplates();
        },
        failed: (e) => {
          setOrder(idsOf(latest.current.stored));
          void latest.current.toast.error(messageOf(e));
        },
      }),
    [commands, settings, loader],
  );
  // A newly loaded list shows in its stored order, except under a drag.
  useEffect(() => {
    if (reorder.dragging === undefined) setOrder(idsOf(stored));
  }, [stored, reorder]);

  const middles = () =>
    order.map((id) => {
      const box = rows.current.get(id)?.getBoundingClientRect();
      return box ? box.top + box.height / 2 : 0;
    });
  const press = (e: ReactPointerEvent, id: number) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const box = rows.current.get(id)!.getBoundingClientRect();
    reorder.begin(order, id);
    setDrag({ id, x: e.clientX, y: e.clientY, dx: e.clientX - box.left, dy: e.clientY - box.top, width: box.width });
  };
  useEffect(() => {
    if (!drag) return;
    const move = (e: PointerEvent) => {
      setDrag((d) => d && { ...d, x: e.clientX, y: e.clientY });
      setOrder(reorder.move(middles(), e.clientY));
    };
    const up = () => {
      reorder.end();
      setDrag(undefined);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [drag?.id, reorder, order]);

  const restore = () =>
    modal.confirm({
      title: t('templateRestoreTitle'),
      content: t('templateRestoreText'),
      okText: t('templateRestore'),
      cancelText: t('settingCancel'),
      onOk: async () => {
        try {
          const r = await commands.resetBuiltinSummaryTemplatesToDefault();
          settings.update({ defaultTemplateId: r.defaultTemplateId });
          await loader.loadTemplates();
        } catch (e) {
          void toast.error(messageOf(e));
        }
      },
    });

  const row = (template: SummaryTemplate, lifted = false) => {
    const look = templateAppearance(template);
    return (
      <div
        key={template.id}
        ref={lifted ? undefined : (el) => void (el ? rows.current.set(template.id, el) : rows.current.delete(template.id))}
        className={'tv-template-row' + (drag?.id === template.id && !lifted ? ' dragging' : '') + (lifted ? ' lifted' : '')}
        data-template-id={template.id}
        style={lifted && drag ? { left: drag.x - drag.dx, top: drag.y - drag.dy, width: drag.width } : undefined}
      >
        <SettingsRow
          testId={lifted ? undefined : `template-row-${template.id}`}
          prefix={
            <span
              className="tv-template-handle"
              title={t('templateDragToReorder')}
              data-testid={lifted ? undefined : `template-handle-${template.id}`}
              onPointerDown={(e) => press(e, template.id)}
              onClick={(e) => e.stopPropagation()}
            >
              <HolderOutlined />
            </span>
          }
          title={
            <span className="tv-template-title">
              <TemplateIcon icon={look.icon} color={look.color} size={22} />
              <span>{localizedTemplateTitle(template, i18n.language)}</span>
              {template.id === defaultId && <Tag color="purple">{t('templateDefault')}</Tag>}
            </span>
          }
          suffix={<RightOutlined />}
          onClick={() => navigate(`${ROUTE_SETTING_CALLWORD_TEMPLET}/${template.id}`)}
        />
      </div>
    );
  };

  const body = (() => {
    if (list.listStatus === 'failed')
      return (
        <SettingsRow
          title={list.listError}
          action={
            <Button size="small" onClick={() => void loader.loadTemplates()} data-testid="templates-retry">
              {t('templateLoadFailed')}
            </Button>
          }
        />
      );
    if (list.listStatus === 'ready' && order.length === 0) return <SettingsRow title={t('templateNone')} />;
    return order.map((id) => byId.get(id)).filter((x): x is SummaryTemplate => !!x).map((x) => row(x));
  })();

  return (
    <SettingsPage
      title={t('templateListTitle')}
      page="setting-callword"
      actions={
        <SettingsActionButton onClick={restore} testId="templates-restore">
          {t('templateRestore')}
        </SettingsActionButton>
      }
    >
      {holder}
      {modalHolder}
      <SettingsSection>
        <SettingsRow
          testId="template-add"
          prefix={<PlusOutlined />}
          title={t('templateAdd')}
          onClick={() => navigate(ROUTE_SETTING_CALLWORD_TEMPLET)}
          suffix={<RightOutlined />}
        />
      </SettingsSection>
      <div className="tv-template-hint" data-testid="template-hint">
        {isPositiveInteger(defaultId) ? t('templateDefaultHint') : t('templateNoDefaultHint')}
      </div>
      <Spin spinning={list.listStatus === 'loading'}>
        <SettingsSection data-section="templates">{body}</SettingsSection>
      </Spin>
      {drag && byId.get(drag.id) && row(byId.get(drag.id)!, true)}
    </SettingsPage>
  );
}

export default function SettingCallwordPage() {
  const { t } = useTranslation();
  const ports = useWindowPorts();
  const ready = usePortsReady();
  const { summaryCommandPort: commands, summarySettings: settings, summaryTemplateLoader: loader } = ports;
  if (!ready || !commands || !settings || !loader)
    return (
      <SettingsPage title={t('templateListTitle')} page="setting-callword">
        <Spin />
      </SettingsPage>
    );
  return <TemplateList commands={commands} settings={settings} loader={loader} />;
}
