// One library card: origin icon, title and its "more" menu; the transcript
// or summary preview (or its state); the date, the duration and the star.
import { AudioOutlined, FileTextOutlined, MoreOutlined, StarFilled, StarOutlined } from '@ant-design/icons';
import { Button, Dropdown, Tag } from 'antd';
import type { MouseEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { hasMatch, Highlighted } from '../search';
import { cardDescriptionOf, formatCreateTime, formatDuration, type LibraryItem } from './library-rules';
import pointingHand from './images/pointing-hand.svg';

export type CardAction = 'rename' | 'export' | 'delete';

const stop = (e: MouseEvent) => e.stopPropagation();

export function CardMoreMenu({ onAction }: { onAction(action: CardAction): void }) {
  const { t } = useTranslation();
  return (
    <span onClick={stop}>
      <Dropdown
        trigger={['click']}
        menu={{
          items: [
            { key: 'rename', label: t('libraryRename') },
            { key: 'export', label: t('libraryExport') },
            { key: 'delete', label: t('libraryDelete'), danger: true },
          ],
          onClick: ({ key, domEvent }) => {
            domEvent.stopPropagation();
            onAction(key as CardAction);
          },
        }}
      >
        <Button type="text" size="small" icon={<MoreOutlined />} aria-label={t('libraryCardMore')} data-control="card-more" />
      </Dropdown>
    </span>
  );
}

export function TranscribingLine() {
  const { t } = useTranslation();
  return (
    <span className="library-card-transcribing">
      <Tag color="purple" bordered={false}>{t('libraryTranscribingTag')}</Tag>
      <span>{t('transcribingNow').replace(/\.\.\.$|…$/, '')}</span>
      <span className="library-dots" aria-hidden="true"><i /><i /><i /></span>
    </span>
  );
}

export function CardFooter(props: { item: LibraryItem; language: string; onToggleFavorite(): void }) {
  const { t } = useTranslation();
  const { item } = props;
  const favorite = item.file.favorite === 1;
  return (
    <div className="library-card-footer">
      <span>{`${formatCreateTime(item.file.createTime)} · ${formatDuration(item.file.duration, props.language)}`}</span>
      <Button
        type="text"
        size="small"
        className={favorite ? 'library-star library-star-on' : 'library-star'}
        icon={favorite ? <StarFilled /> : <StarOutlined />}
        aria-label={favorite ? t('libraryUnfavorite') : t('libraryFavorite')}
        aria-pressed={favorite}
        data-control="favorite"
        onClick={(e) => {
          e.stopPropagation();
          props.onToggleFavorite();
        }}
      />
    </div>
  );
}

export function OriginIcon({ originType }: { originType: number }) {
  const { t } = useTranslation();
  return originType === 0 ? (
    <AudioOutlined className="library-origin" aria-label={t('libraryOriginRecording')} />
  ) : (
    <FileTextOutlined className="library-origin" aria-label={t('libraryOriginImported')} />
  );
}

export interface FileCardProps {
  item: LibraryItem;
  selected: boolean;
  keyword: string;
  language: string;
  // The onboarding sample while it waits to be opened: lifted above the
  // blocking layer, with the pointing hand.
  guided?: boolean;
  onOpen(): void;
  onToggleFavorite(): void;
  onAction(action: CardAction): void;
  // The search result card drawn instead, when there is one.
  children?: ReactNode;
}

export function FileCard(props: FileCardProps) {
  const { t } = useTranslation();
  const { item, keyword } = props;
  const description = cardDescriptionOf(item);
  const highlighted = (text: string) => (keyword.trim() && hasMatch(text, keyword) ? <Highlighted text={text} keyword={keyword} /> : text);
  const className = ['library-card', props.selected ? 'library-card-selected' : '', props.guided ? 'library-card-guided' : ''].filter(Boolean).join(' ');
  return (
    <div className={className} data-file-id={item.file.id} data-testid="file-card" role="button" tabIndex={0} onClick={props.onOpen}>
      <div className="library-card-title-row">
        <OriginIcon originType={item.file.originType} />
        <div className="library-card-title">{highlighted(item.file.title)}</div>
        <CardMoreMenu onAction={props.onAction} />
      </div>
      <div className="library-card-description">
        {description.kind === 'transcribing' && <TranscribingLine />}
        {(description.kind === 'transcript' || description.kind === 'summary') && highlighted(description.text)}
        {description.kind === 'notTranscribed' && <Tag bordered={false}>{t('libraryNotTranscribed')}</Tag>}
      </div>
      <CardFooter item={item} language={props.language} onToggleFavorite={props.onToggleFavorite} />
      {props.guided && <img className="library-guide-hand" src={pointingHand} alt={t('guidePointer')} />}
    </div>
  );
}
