// A matched file's card: its origin and title, one line per group with its
// source in square brackets and its snippet, matches marked, and the footer
// with the time, the duration and the star. Clicking the card or a group
// opens the file's detail with the keyword.
import { AudioOutlined, FileOutlined, LoadingOutlined } from '@ant-design/icons';
import { Tag } from 'antd';
import type { MouseEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { CardFooter } from './card-footer';
import { Highlighted } from './highlight';
import type { ResultCard, SearchSource } from './result-cards';
import './search.css';

export interface SearchOpen {
  fileId: number;
  targetTab: SearchSource;
  targetGroup?: SearchSource;
}

/** What the card shows of the file itself. */
export interface ResultCardFile {
  title: string;
  // 0 a recording; 1 an import, 2 a phone transfer.
  originType: number;
  createTime: number;
  duration: number;
  favorite: boolean;
}

const RECORDING = 0;

export function ResultCardView(props: {
  card: ResultCard;
  file: ResultCardFile;
  keyword: string;
  onOpen(open: SearchOpen): void;
  onToggleFavorite?(): void;
  // The title row's "more" menu, from the page.
  more?: ReactNode;
}) {
  const { card, file, keyword, onOpen, more } = props;
  const { title } = file;
  const { t } = useTranslation();
  const sourceLabel = (source: SearchSource) => t(source === 'summary' ? 'searchSourceSummary' : 'searchSourceTranscript');
  return (
    <div
      className="search-card"
      data-testid="search-card"
      data-file-id={card.fileId}
      role="button"
      onClick={() => onOpen({ fileId: card.fileId, targetTab: card.primaryTargetTab })}
    >
      <div className="search-card-title-row">
        <span className="search-card-origin" data-origin={file.originType === RECORDING ? 'recording' : 'import'}>
          {file.originType === RECORDING ? <AudioOutlined /> : <FileOutlined />}
        </span>
        <div className="search-card-title">{card.titleMatched ? <Highlighted text={title} keyword={keyword} /> : title}</div>
        {more && <div onClick={(e) => e.stopPropagation()}>{more}</div>}
      </div>
      {card.groups.map((group) => {
        const open = (e: MouseEvent) => {
          e.stopPropagation();
          onOpen({ fileId: card.fileId, targetTab: group.source, targetGroup: group.source });
        };
        if (group.fallbackState) {
          return (
            <div key={group.source} className="search-card-group" data-source={group.source} onClick={open}>
              {group.fallbackState === 'transcribing' ? (
                <Tag color="processing" icon={<LoadingOutlined />}>{t('searchTranscribing')}</Tag>
              ) : (
                <Tag>{t('searchNotTranscribed')}</Tag>
              )}
            </div>
          );
        }
        return (
          <div key={group.source} className="search-card-group" data-source={group.source} onClick={open}>
            <span className="search-card-source">{`[${sourceLabel(group.source)}]`}</span>{' '}
            {group.matched ? <Highlighted text={group.snippet} keyword={keyword} /> : group.snippet}
          </div>
        );
      })}
      <CardFooter createTime={file.createTime} duration={file.duration} favorite={file.favorite} onToggleFavorite={props.onToggleFavorite} />
    </div>
  );
}
