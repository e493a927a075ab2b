// The settings route "aimodel".
import { useSearchParams } from 'react-router';

export default function SettingAimodelPage() {
  const [query] = useSearchParams();
  return <section data-page="setting-aimodel" data-focus={query.get('focus') ?? ''} />;
}
